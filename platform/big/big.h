// Big-number library: conversion of arbitrarily long numbers between radix
// texts. Digits X and U (don't care, unknown) of binary, octal and
// hexadecimal texts stand for that many unknown bits and come out as X or U
// digits again where the target radix can show them.
#pragma once

#include <string>

// Radix codes.
enum BIG_RADIX : int {
    BIG_RADIX_BIN = 0,
    BIG_RADIX_OCT = 1,
    BIG_RADIX_HEX = 2,
    BIG_RADIX_SIGNED_DEC = 3,  // two's complement in `width` bits when negative
    BIG_RADIX_UNSIGNED_DEC = 4,
};

// Converts in (radix src) to out (radix dst): 0 on success, non-zero for a
// digit the source radix does not have, an empty text, an unknown radix, an
// unknown digit in a decimal text or a negative number without a width.
// Binary and hexadecimal results carry no leading zeros beyond the digits
// the source had (a binary source keeps its length); an unsigned decimal
// result has none (a source with unknown digits has no decimal result).
int big_radix_conversion(const std::string& in, std::string& out, int src, int dst, int width);
