#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// The patient id that a patient folder's name carries: the text after the first " patient_" that is not
// at the very start ("{names} patient_{id}"), else after a leading "patient_" ("patient_{id}", a folder
// without names); none otherwise. Case-sensitive. Shared by the store and by the tools that write into
// patient folders (which lock the patient by its id).
std::optional<std::string> patientIdFromFolderName(std::string_view folderName);

}  // namespace quorvel
