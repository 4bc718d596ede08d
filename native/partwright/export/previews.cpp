// SPDX-License-Identifier: MIT
// The previews folder and the fresh-file saves of the export and preview tools.
#include "partwright/export/previews.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "common/platform.h"
#include "partwright/document_paths.h"
#include "partwright/file_arguments.h"

namespace orvela::partwright {

std::string previews_folder() {
  // The temporary folder is the user's own already; the previews folder in it is checked the same
  // way, so a link or a folder someone else made there is refused rather than written into.
  const std::string folder = platform::temp_dir() + "/orvela_previews";
  platform::ensure_private_dir(folder, "previews folder");
  return folder;
}

namespace {

// The size of the regular file at `path` (not a link), none when there is none or it is empty: the
// name was reserved as an empty file, so an empty file there is one nobody wrote.
std::optional<uintmax_t> written_file_size(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) return std::nullopt;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size == 0) return std::nullopt;
  return size;
}

// The file the host writes to: reserved beside the target, so nothing planted there is written through,
// and removed unless it is put in place.
std::unique_ptr<FileReplacement> reserved_file(const std::string& target, bool flushed) {
  try {
    auto file = std::make_unique<FileReplacement>(target, kUsualFileMode, flushed ? FlushKind::file_and_folder : FlushKind::none);
    file->hand_over();
    return file;
  } catch (const std::system_error& e) {
    raise_file_error("Не удалось создать файл в папке", py_dirname(target), e.code().value());
  }
}

}  // namespace

std::optional<uintmax_t> save_fresh_file(const std::string& target, const std::function<bool(const std::string&)>& save,
                                         bool flushed) {
  std::error_code ec;
  // A folder at the target is the host's to refuse; anything else is only replaced once the new file
  // is whole, so no one ever finds a half-written picture or exchange file at the path.
  const bool folder = std::filesystem::is_directory(std::filesystem::symlink_status(target, ec));
  if (folder) return save(target) ? written_file_size(target) : std::nullopt;
  std::unique_ptr<FileReplacement> file = reserved_file(target, flushed);
  const auto size = save(file->path()) ? written_file_size(file->path()) : std::nullopt;
  if (!size) return std::nullopt;
  try {
    file->commit();
  } catch (const std::system_error& e) {
    raise_file_error("Не удалось записать файл", target, e.code().value());
  }
  return size;
}

}  // namespace orvela::partwright
