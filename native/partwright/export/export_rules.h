// SPDX-License-Identifier: MIT
// The plain rules of model export and previews: the exchange-format keys with the host constants they
// stand for, how a key is derived from a file name, the projection words, the resolution clamp and the
// messages of refusal. No host and no Python here; the tools (export_tools.cpp) read the constants'
// values from the session and drive the host.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvela::partwright {

// A name of the host's 3D constant set and the value taken when the set lacks it.
struct HostConstant {
  const char* name;
  long fallback;
};

struct ExportFormat {
  const char* key;  // upper case, as callers and results write it
  HostConstant code;
};

// The export formats in the order messages list them.
const std::vector<ExportFormat>& export_formats();

// The format of a key, none for a key outside the table.
std::optional<ExportFormat> find_export_format(std::string_view key);

// The extension of a POSIX path as os.path.splitext gives it (with its dot; a dot that only leads the
// file name starts no extension), "" for none.
std::string path_extension(std::string_view path);

// "Формат экспорта '<key>' не поддерживается. Допустимые: ['STEP', ...]".
std::string unsupported_format_message(const std::string& key);

// "Не удалось экспортировать модель в '<path>' (<key>). <host text>".
std::string export_failed_message(const std::string& path, const std::string& key, const std::string& host_text);

// The view-projection constant of a projection word already trimmed and lower-cased; a word outside
// the table gives the isometric one.
HostConstant projection_constant(std::string_view word);

// The resolution the host is given: 600 above 600, then `lower` below it, then the fraction dropped.
// `dpi` must not be NaN.
int clamp_resolution(double dpi, int lower);

// "Не удалось сохранить PNG-рендер в '<path>'. <host text>".
std::string preview_failed_message(const std::string& path, const std::string& host_text);

}  // namespace orvela::partwright
