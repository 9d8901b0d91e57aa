"""The local Halvora server: a stand-in for the network's servers that tests
and `make run` talk to. Standard library only."""
