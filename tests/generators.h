// The district files that the property tests make, those people write and
// those where a reader that cuts its input into 64 KiB buffers would go
// wrong, shared by the run of the program as a process and the run of its
// code in process.

#pragma once

#include <rapidcheck.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

// The program reads its file a buffer of this many bytes at a time.
inline constexpr std::size_t buffer_size = 65536;

// A file is made of pieces, so that it shrinks by whole lines and runs, and
// shows as a few of them, not as its megabytes.
struct Piece {
    enum Kind { Text, Run, Pad } kind = Text;
    std::string text;      // Text: these bytes
    char fill = ' ';       // Run, Pad: of this byte; 'L' pads with lines of "1 2 1"
    std::size_t count = 0; // Run: this many
    int delta = 0;         // Pad: up to this far from the next multiple of the buffer,
    bool in_line = false;  // counted from the file's start or from the line's
};

struct DistrictFile {
    std::vector<Piece> pieces;
    // Saved in UTF-16: 0 not, 1 little-endian, 2 big-endian. The pieces are
    // then its text in UTF-8, from the mark (see generators.cpp), and pads
    // reach multiples of `boundary` in it; `odd` is a last byte alone.
    int utf16 = 0;
    std::size_t boundary = buffer_size;
    std::string odd;
};

// Each piece's bytes, laid out from the file's start (of its text, for a
// file in UTF-16).
std::vector<std::string> laid_out(const DistrictFile& f);

std::string bytes_of(const DistrictFile& f);

// How RapidCheck shows a file: its size, then each piece at its offset,
// short texts escaped and long runs counted.
void showValue(const DistrictFile& f, std::ostream& os);

// A district file: most have one thing of note at a buffer's boundary.
// `short_reads`: the file is read in short reads, as through a FIFO, and
// more start with the byte-order mark.
rc::Gen<DistrictFile> district_file_gen(bool short_reads);
