// CABlur.h: the Gaussian blur of layer shadows, over the pixels of a bitmap
// context. Private to QuartzCore.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The weights of a Gaussian of standard deviation `sigma` pixels, from the
// centre out to 3 sigma, normalised to sum to 1 over both sides.
std::vector<float> CAGaussianKernel(double sigma);

// Blurs one 8-bit channel of a pixel grid in place (`stride` bytes per row,
// `step` bytes per pixel, the channel at `offset` in each pixel): a
// horizontal and then a vertical pass of the kernel; pixels beyond the edges
// count as 0.
void CABlurChannel(uint8_t* pixels, size_t width, size_t height, size_t stride, size_t step, size_t offset, double sigma);
