// What a test and the stand-in for Word's automation server share: the class
// the stand-in registers under the program id "Word.Application", and the
// variables it reads when an application object is made.
#pragma once

// {5D0C8F3E-2A41-4B6F-9E37-8C1A0B7D4E52}
#define FRAMECALC_WORD_STAND_IN_CLSID L"{5D0C8F3E-2A41-4B6F-9E37-8C1A0B7D4E52}"

namespace framecalc::test {

// The file every call is appended to, one line per call (UTF-8):
//   <app> create | <app> put Visible=<true|false> | <app> get Documents |
//   <app> Documents.Add -> <document> | <app> get Selection |
//   <app> Selection.TypeText <document> "<text>" | <app> release
// where <app> is "app1", "app2", ... in order of creation and the text has
// backslash, CR and LF written as \\, \r and \n.
inline constexpr const wchar_t* kWordStandInLog = L"FRAMECALC_WORD_STAND_IN_LOG";
// A member name whose call the stand-in refuses with an exception.
inline constexpr const wchar_t* kWordStandInFail = L"FRAMECALC_WORD_STAND_IN_FAIL";
// The description of that exception.
inline constexpr const wchar_t* kWordStandInRefusal = L"refused by the stand-in";

}  // namespace framecalc::test
