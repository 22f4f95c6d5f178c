/*
 * Default answers for streams that do not override these operations.
 */
#include "stream/vstream.h"

bool VStream::Open(const char*, const char*) {
    return true;
}
bool VStream::Error() {
    return false;
}
std::uint32_t VStream::ModTime() {
    return 0;
}
void VStream::Close() {}
