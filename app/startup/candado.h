#pragma once

#include <QLockFile>

#include <memory>

/// One running copy of the program per program folder: two windows on one shop would each show and
/// change the same data without seeing the other's changes.
namespace candado {

/// The lock file, in the program's base folder (executable_dir_path).
inline constexpr char16_t kArchivo[] = u"brantel.lock";

/// @brief Takes the program folder for this copy, for as long as the returned object lives.
///
/// A lock left by a copy that no longer runs (ended by a crash, a kill or a power cut) is taken
/// over. When the folder does not let the file be made (no write access), nothing is held and the
/// start goes on: the database then says what is wrong with the folder.
/// @return what holds the folder; nullptr when another running copy holds it, after the warning
/// box "Brantel ya está abierto en esta carpeta" (the start then ends).
std::unique_ptr<QLockFile> tomar();

} // namespace candado
