#pragma once

#include <string>

// A modal stop alert, built on the stack for one question. Types: 0 OK; 1 OK and Cancel;
// 2 "Yes" and "No"; 3 "Yes", Cancel and "No". show() returns 0 OK, 1 Yes, 2 No, 3 Cancel.
// Title and text are cut to 254 characters. User-interface thread (or the thread whose
// allocation failed, for the memory alert).
class CKelvoAlert {
public:
    CKelvoAlert(int type, const std::string& text, const std::string& title);
    int show() const;

    enum Result { kResultOk = 0, kResultYes = 1, kResultNo = 2, kResultCancel = 3 };

private:
    int mType;
    std::string mText;
    std::string mTitle;
};
