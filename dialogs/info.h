#pragma once
// The information window shown from the main window's "i" sign.

#include <QDialog>

class QPlainTextEdit;

class TfrmInfo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInfo(QWidget *parent = nullptr);
    QPlainTextEdit *memoInfo;
};

// The text of the information window, line by line.
extern const char *const kInfoText;

extern TfrmInfo *frmInfo;
