# Archiving: the keyed coder interface, the keyed archiver and unarchiver.
target_sources(Foundation PRIVATE
  NSCoder.cpp
)
