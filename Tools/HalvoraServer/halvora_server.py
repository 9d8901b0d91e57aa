#!/usr/bin/env python3
"""Starts the local Halvora server; see README.md.

    python3 Tools/HalvoraServer/halvora_server.py --state-dir DIR [--fixture FILE]
        [--faults FILE] [--port-file FILE] [--plain-http] [--no-broker]

It prints one line "HALVORA-READY {json}" when every listener is up, writes
the same JSON to DIR/server.json (and --port-file), and runs until it gets
SIGTERM or SIGINT, or a POST /shutdown on its control port."""
import argparse
import logging
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from halvora import server  # noqa: E402
from halvora.broker import BrokerError  # noqa: E402
from halvora.certificates import CertificateError  # noqa: E402
from halvora.faults import FaultPlanError  # noqa: E402
from halvora.world import FixtureError  # noqa: E402

# The application secret of the test application: a setting, never a real secret.
DEFAULT_APP_SECRET = "trellion-test-app-secret"


def main():
    parser = argparse.ArgumentParser(description="The local Halvora server")
    parser.add_argument("--state-dir", required=True)
    parser.add_argument("--fixture", default=server.DEFAULT_FIXTURE)
    parser.add_argument("--faults")
    parser.add_argument("--port-file")
    parser.add_argument("--plain-http", action="store_true", help="also listen for plain HTTP")
    parser.add_argument("--no-broker", action="store_true", help="start no MQTT broker")
    parser.add_argument("--verbose", action="store_true")
    options = parser.parse_args()
    logging.basicConfig(level=logging.DEBUG if options.verbose else logging.WARNING, stream=sys.stderr,
                        format="halvora: %(message)s")
    secret = os.environ.get("HALVORA_APP_SECRET", DEFAULT_APP_SECRET)
    try:
        fixture = server.load_json(options.fixture)
        faults = server.load_json(options.faults) if options.faults else None
        instance = server.Instance(options.state_dir, fixture, faults, secret, options.plain_http,
                                   broker=not options.no_broker)
    except (OSError, ValueError, FixtureError, FaultPlanError, CertificateError, BrokerError) as error:
        print(f"halvora: cannot start: {error}", file=sys.stderr)
        return 2

    def stop(signum, frame):
        instance.stop()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    instance.announce(options.port_file)
    while not instance.stopped.wait(3600):
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
