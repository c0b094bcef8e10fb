// The system's error boxes: a component reports a failure as a box without
// owner window whose caption is its name followed by " System Error : ".
#pragma once

#include <string>

namespace bx {

// The captions of every component's error boxes, exactly as users see them.
inline constexpr const char kReadJsonCaption[] = "Read Json Utils System Error : ";
inline constexpr const char kRenderJsonTaskCaption[] = "Render Json Task System Error : ";
inline constexpr const char kSaveJsonTaskCaption[] = "SaveJsonTask Utils System Error : ";
inline constexpr const char kReadJsonTaskCaption[] = "Read Json Task System Error : ";
inline constexpr const char kZipUtilsCaption[] = "Zip Utils System Error : ";
inline constexpr const char kSubProcessCaption[] = "SubProcess Utils System Error : ";
inline constexpr const char kCurlTaskCaption[] = "Curl Task System Error : ";
inline constexpr const char kCurlUploadCaption[] = "Curl Upload System Error : ";
inline constexpr const char kUploadTaskCaption[] = "Upload Task System Error : ";
inline constexpr const char kMultiFileUploadTaskCaption[] = "MultiFileUpload Task System Error : ";
inline constexpr const char kInvalidCacheTaskCaption[] = "InvalidCache Task System Error : ";
inline constexpr const char kRegeditCaption[] = "Regedit Utils System Error : ";
inline constexpr const char kRegeditOptionsCaption[] = "RegeditOptions Utils System Error : ";
inline constexpr const char kLinkTargetTaskCaption[] = "Link Target Task System Error : ";
inline constexpr const char kMainWinCaption[] = "Main Win System Error : ";

// Base of the utilities and tasks that report failures in boxes.
class MessageUtils {
 public:
  MessageUtils() = default;
  virtual ~MessageUtils() = default;

  // A modal box with one OK button; returns when it is dismissed. A box that
  // cannot be shown is ignored on purpose: there is nobody else to tell.
  static void ShowMessage(const std::string& text, const std::string& caption);
};

}  // namespace bx
