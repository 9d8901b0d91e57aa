#include "CABlur.h"

#include <algorithm>
#include <cmath>

std::vector<float> CAGaussianKernel(double sigma)
{
    if (!(sigma > 0))
        return { 1.0f };
    int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<float> kernel(static_cast<size_t>(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        double weight = std::exp(-(double(i) * i) / (2 * sigma * sigma));
        kernel[static_cast<size_t>(i + radius)] = static_cast<float>(weight);
        sum += weight;
    }
    for (float& weight : kernel)
        weight = static_cast<float>(weight / sum);
    return kernel;
}

void CABlurChannel(uint8_t* pixels, size_t width, size_t height, size_t stride, size_t step, size_t offset, double sigma)
{
    std::vector<float> kernel = CAGaussianKernel(sigma);
    if (kernel.size() == 1 || !width || !height)
        return;
    auto radius = static_cast<std::ptrdiff_t>(kernel.size() / 2);
    std::vector<float> line(std::max(width, height));
    std::vector<float> out(line.size());
    auto pass = [&](size_t count, size_t lines, auto at) {
        for (size_t l = 0; l < lines; ++l) {
            for (size_t i = 0; i < count; ++i)
                line[i] = at(l, i);
            for (size_t i = 0; i < count; ++i) {
                float sum = 0;
                std::ptrdiff_t from = std::max<std::ptrdiff_t>(0, static_cast<std::ptrdiff_t>(i) - radius);
                std::ptrdiff_t to = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(count) - 1, static_cast<std::ptrdiff_t>(i) + radius);
                for (std::ptrdiff_t j = from; j <= to; ++j)
                    sum += line[static_cast<size_t>(j)] * kernel[static_cast<size_t>(j - static_cast<std::ptrdiff_t>(i) + radius)];
                out[i] = sum;
            }
            for (size_t i = 0; i < count; ++i)
                at(l, i) = static_cast<uint8_t>(std::clamp(std::lround(out[i]), 0L, 255L));
        }
    };
    struct Cell {
        uint8_t* byte;
        operator float() const { return *byte; }
        Cell& operator=(uint8_t value)
        {
            *byte = value;
            return *this;
        }
    };
    pass(width, height, [&](size_t row, size_t column) { return Cell { pixels + row * stride + column * step + offset }; });
    pass(height, width, [&](size_t column, size_t row) { return Cell { pixels + row * stride + column * step + offset }; });
}
