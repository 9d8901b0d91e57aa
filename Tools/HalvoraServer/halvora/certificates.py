"""The project's test certificate authority, made with the openssl command
line in the server's state directory: the authority, the server's
certificate (localhost, 127.0.0.1, ::1), and the bad ones the faults
serve: one from an unknown authority, an expired one, one for another
host. Keys stay in the state directory with mode 0600; nothing here is a
real secret."""
import os
import shutil
import subprocess

SERVER_NAMES = "DNS:localhost,IP:127.0.0.1,IP:::1"


class CertificateError(RuntimeError):
    pass


def _openssl(*args, cwd):
    binary = shutil.which("openssl")
    if binary is None:
        raise CertificateError("the openssl command is not installed (Tools/install-deps.sh installs it)")
    result = subprocess.run([binary, *args], cwd=cwd, capture_output=True, text=True)
    if result.returncode != 0:
        raise CertificateError(f"openssl {' '.join(args[:2])} failed: {result.stderr.strip()}")


def _write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


class CertificateAuthority:
    def __init__(self, directory):
        self.directory = directory
        os.makedirs(directory, mode=0o700, exist_ok=True)
        self.ca_file = os.path.join(directory, "ca.pem")
        self.ca_key = os.path.join(directory, "ca.key")

    def path(self, name):
        return os.path.join(self.directory, name)

    def make(self):
        """Every certificate; answers {kind: (chain file, key file)}."""
        d = self.directory
        _openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                 "-days", "3650", "-subj", "/CN=Trellion Test Authority", "-keyout", "ca.key", "-out", "ca.pem",
                 "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
                 cwd=d)
        _openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                 "-days", "3650", "-subj", "/CN=Unknown Authority", "-keyout", "other-ca.key", "-out", "other-ca.pem",
                 "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
                 cwd=d)
        made = {
            "good": self.leaf("server", SERVER_NAMES, "ca"),
            "untrusted": self.leaf("untrusted", SERVER_NAMES, "other-ca"),
            "wrong_host": self.leaf("wrong-host", "DNS:wrong-host.invalid", "ca"),
            "expired": self.expired_leaf(),
        }
        for name in os.listdir(d):
            if name.endswith(".key"):
                os.chmod(os.path.join(d, name), 0o600)
        return made

    def leaf(self, name, names, issuer):
        d = self.directory
        _write(self.path(f"{name}.ext"), f"subjectAltName={names}\nbasicConstraints=CA:FALSE\n"
                                         "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
        _openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                 "-subj", f"/CN={name}", "-keyout", f"{name}.key", "-out", f"{name}.csr", cwd=d)
        _openssl("x509", "-req", "-in", f"{name}.csr", "-CA", f"{issuer}.pem", "-CAkey", f"{issuer}.key",
                 "-CAcreateserial", "-days", "825", "-extfile", f"{name}.ext", "-out", f"{name}.pem", cwd=d)
        return self._chain(name, issuer)

    def _chain(self, name, issuer):
        chain = self.path(f"{name}-chain.pem")
        with open(chain, "w", encoding="utf-8") as out:
            for part in (f"{name}.pem", f"{issuer}.pem"):
                with open(self.path(part), encoding="utf-8") as f:
                    out.write(f.read())
        return chain, self.path(f"{name}.key")

    def expired_leaf(self):
        """Signed by the authority, valid in 2020 only (openssl ca sets the dates)."""
        d = self.directory
        name = "expired"
        os.makedirs(self.path("ca-db"), exist_ok=True)
        _write(self.path("ca-db/index.txt"), "")
        _write(self.path("ca-db/serial"), "1000\n")
        _write(self.path("expired.cnf"), f"""[ca]
default_ca = test
[test]
database = {self.path('ca-db/index.txt')}
serial = {self.path('ca-db/serial')}
new_certs_dir = {self.path('ca-db')}
default_md = sha256
policy = anything
copy_extensions = none
unique_subject = no
[anything]
commonName = supplied
[leaf]
subjectAltName = {SERVER_NAMES}
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth
""")
        _openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                 "-subj", "/CN=expired", "-keyout", "expired.key", "-out", "expired.csr", cwd=d)
        _openssl("ca", "-batch", "-config", "expired.cnf", "-extensions", "leaf", "-cert", "ca.pem", "-keyfile", "ca.key",
                 "-startdate", "20200101000000Z", "-enddate", "20200201000000Z", "-in", "expired.csr",
                 "-out", "expired.pem", "-notext", cwd=d)
        return self._chain(name, "ca")
