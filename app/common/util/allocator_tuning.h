#pragma once

namespace bryndle {

// A transfer allocates and frees buffers of up to about a megabyte many times a second (in the
// TLS layer and the sockets' write buffers). With the C library's default thresholds each such
// buffer is mapped and unmapped, or trimmed off the heap, and every page of it faults in again
// the next time; that costs more processor time than the encryption. Fixed thresholds above
// that size keep those buffers in the heap. Called once, early in start-up.
void tuneAllocatorForTransfers();

}  // namespace bryndle
