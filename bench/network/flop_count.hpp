// Useful floating-point work of one chunk, counted from the layer shapes.
#pragma once

#include <cstdint>

// Multiply-adds count as two operations; multiplications by the zeros that a
// transposed convolution or padding inserts are not counted.
double chunk_flops(int sources);
