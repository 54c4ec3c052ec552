// The page's reader of integers beside the standard stream it stands for: the same bytes, handed
// over in the same pieces, read the same number of times by each.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The sizes of the pieces the input arrives in, one per read of the source, the last size
// repeating; each piece is cut to what remains of the input and to what the reader asks for.
using PieceSizes = std::vector<std::size_t>;

// Reads `reads` integers from text with TextReader and with `std::istream >> std::int32_t`
// (the C library's C locale) and compares after each read the value (which starts at a
// sentinel, so that a value left as it was shows), the failed state, the end of input and the
// number of bytes taken; also that the reader never asked its source for more after the end.
// Returns an empty string when they agree, else what differed, for a person to read.
std::string differenceInReads(const std::string& text, std::size_t reads, const PieceSizes& pieces);
