# Services: sources and tests of this area.
