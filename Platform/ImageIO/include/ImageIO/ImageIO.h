// ImageIO.h: the whole stand-in.
#pragma once

#include <ImageIO/CGImageDestination.h>
#include <ImageIO/CGImageSource.h>
