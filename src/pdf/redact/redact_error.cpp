/*
 * Turns a RedactError into a sentence for the user, naming the construct or bound that made the
 * rewrite refuse and stating that nothing was removed or drawn. Kinds that carry a subject splice
 * it into their text, and Undecodable drops out of the switch to a message built after it.
 */
#include "pdf/redact/redact_error.hpp"

namespace folivant::pdf::redact {

std::string message(const RedactError& error) {
    switch (error.kind) {
        case RedactError::InlineImage:
            return "page content has an inline image (BI/EI) that cannot be safely rewritten; redaction aborted "
                   "(nothing was removed or drawn)";
        case RedactError::TooManyOperands:
            return "page content has more than 65536 operands before one operator, which cannot be safely "
                   "rewritten; redaction aborted (nothing was removed or drawn)";
        case RedactError::LostState:
            return "page content nests q more than 65536 deep, returns (Q) to a graphics state let go and then "
                   "shows text or draws an XObject, which cannot be safely rewritten; redaction aborted (nothing "
                   "was removed or drawn)";
        case RedactError::TooManyWidths:
            return "page content uses fonts whose widths take more than 4194304 entries, which cannot be safely "
                   "measured; redaction aborted (nothing was removed or drawn)";
        case RedactError::OperatorInContainer:
            return "page content has an operator inside an array or dictionary, which cannot be safely rewritten; "
                   "redaction aborted (nothing was removed or drawn)";
        case RedactError::VerticalText:
            return "page content shows text written downwards (a vertical CMap), which cannot be safely measured; "
                   "redaction aborted (nothing was removed or drawn)";
        case RedactError::UnreadableCMap:
            // The subject is a whole phrase naming the font and why its CMap cannot be read, so it
            // reads directly after "in".
            return "page content shows text in " + error.subject +
                   ", so its glyphs cannot be safely measured; redaction aborted (nothing was removed or drawn)";
        case RedactError::ContentTooLarge:
            // Here the subject holds the byte count the page may read again, written in before
            // "bytes".
            return "page content lists its streams again past " + error.subject +
                   " bytes (64 MiB and 64 times what they store), which cannot be safely rewritten; redaction "
                   "aborted (nothing was removed or drawn)";
        // Leaving the switch reaches the shared text below; any value outside the listed kinds
        // also ends there.
        case RedactError::Undecodable:
            break;
    }
    // An empty subject adds nothing; a subject X adds " (/Filter X)" before the closing clause.
    const std::string named = error.subject.empty() ? "" : " (/Filter " + error.subject + ")";
    return "page content stream could not be decoded" + named +
           "; redaction aborted (nothing was removed or drawn)";
}

}  // namespace folivant::pdf::redact
