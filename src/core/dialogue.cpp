/*
 * Scans the table of Italian reasons for a write's error number.
 */
#include "dialogue.hpp"

namespace dialogue_detail {

const char* knownReasonFor(int writeError) {
    for (const auto& [error, reason] : console_texts::writeErrorReasons) {
        if (error == writeError) {
            return reason;
        }
    }
    // Null makes reportUnwrittenResult print the number itself.
    return nullptr;
}

}  // namespace dialogue_detail
