#pragma once

#include "pdf/document.hpp"

namespace corvane::pdf {

// When the trailer names an Encrypt dictionary of the standard security handler that the
// empty user password opens, decrypts every string and stream of the objects read so far
// in place (the encryption dictionary and cross-reference streams excepted), drops Encrypt
// from the trailer and records the EncryptionState. Any other document stays as it is,
// Encrypt included, which tells later stages that its content is unavailable. Runs before
// object streams are read: their data is encrypted, the objects inside them are not.
void decrypt_document(ParsedDocument& document);

}  // namespace corvane::pdf
