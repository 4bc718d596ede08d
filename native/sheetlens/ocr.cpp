// SPDX-License-Identifier: MIT
#include "sheetlens/ocr.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <tesseract/baseapi.h>

#include "common/platform.h"
#include "sheetlens/drawing_files.h"
#include "sheetlens/facilities.h"
#include "sheetlens/ocr_text.h"

namespace orvela::sheetlens {

namespace {

// Set while a recognition with a deadline runs on its worker thread.
std::atomic<bool> g_worker_running{false};

std::string tessdata_dir() {
  if (auto p = platform::env("TESSDATA_PREFIX"); p && !p->empty()) return *p;
  for (const char* d : {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata",
                        "/usr/share/tessdata"})
    if (is_regular_file(std::string(d) + "/eng.traineddata") || is_regular_file(std::string(d) + "/rus.traineddata"))
      return d;
  return "/usr/share/tesseract-ocr/5/tessdata";
}

bool has_language(const std::string& dir, const std::string& lang) {
  return is_regular_file(dir + "/" + lang + ".traineddata");
}

// The profile's language ("de_DE.UTF-8" -> "deu") for the languages Tesseract names by ISO 639-2.
std::string profile_language() {
  std::string lang = platform::env("LANG").value_or("");
  std::string code = lang.substr(0, lang.find_first_of("_.@"));
  static const std::pair<const char*, const char*> names[] = {
      {"ru", "rus"}, {"en", "eng"}, {"de", "deu"}, {"fr", "fra"}, {"es", "spa"}, {"it", "ita"},
      {"uk", "ukr"}, {"be", "bel"}, {"kk", "kaz"}, {"pl", "pol"}, {"cs", "ces"}, {"zh", "chi_sim"}};
  for (const auto& [two, three] : names)
    if (code == two) return three;
  return "";
}

}  // namespace

std::string ocr_languages() {
  const std::string dir = tessdata_dir();
  // "ru-RU" and "ru" name the same data.
  if (has_language(dir, "rus")) return has_language(dir, "eng") ? "rus+eng" : "rus";
  if (has_language(dir, "eng")) return "eng";
  std::string own = profile_language();
  if (!own.empty() && has_language(dir, own)) return own;
  return "";
}

std::string recognize_text(const std::string& path) {
  if (facility_off(FacilityKind::Ocr)) return "";
  try {
    wait_ocr_delay();
    const std::string langs = ocr_languages();
    if (langs.empty() || !is_regular_file(path)) return "";
    cv::Mat img = cv::imread(path, cv::IMREAD_GRAYSCALE);
    if (img.empty()) return "";
    tesseract::TessBaseAPI api;
    if (api.Init(tessdata_dir().c_str(), langs.c_str(), tesseract::OEM_LSTM_ONLY) != 0) return "";
    api.SetVariable("debug_file", "/dev/null");  // its notes ("Empty page!!") are no output of ours
    api.SetPageSegMode(tesseract::PSM_AUTO);
    api.SetImage(img.data, img.cols, img.rows, 1, int(img.step));
    api.SetSourceResolution(300);
    std::unique_ptr<char[]> text(api.GetUTF8Text());
    api.End();
    return text ? latin_fits(text.get()) : std::string();
  } catch (...) {
    return "";
  }
}

std::string recognize_text_within(const std::string& path, std::chrono::milliseconds deadline) {
  struct Outcome {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::string text;
  };
  bool expected = false;
  if (!g_worker_running.compare_exchange_strong(expected, true)) return "";
  auto outcome = std::make_shared<Outcome>();
  try {
    std::thread([outcome, path] {
      std::string text = recognize_text(path);
      {
        std::lock_guard<std::mutex> lock(outcome->m);
        outcome->text = std::move(text);
        outcome->done = true;
        g_worker_running.store(false);
      }
      outcome->cv.notify_all();
    }).detach();
  } catch (...) {
    g_worker_running.store(false);
    return "";
  }
  std::unique_lock<std::mutex> lock(outcome->m);
  if (!outcome->cv.wait_for(lock, deadline, [&] { return outcome->done; })) return "";
  return outcome->text;
}

int ocr_workers_running() { return g_worker_running.load() ? 1 : 0; }

}  // namespace orvela::sheetlens
