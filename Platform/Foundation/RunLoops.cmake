# RunLoops: sources and tests of this area.
