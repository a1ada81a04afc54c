// SPDX-License-Identifier: MIT
// Arbitrary bytes in the window module's place: the check before loading never reads
// outside them, whatever their headers claim.
#include "platform/ModuleCheck.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of its own size, so that the sanitizer sees any read past the end.
    const std::vector<unsigned char> image(data, data + size);
    (void)platform::ModuleImageFault(image);
    return 0;
}
