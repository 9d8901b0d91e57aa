# Strings: sources and tests of this area.
