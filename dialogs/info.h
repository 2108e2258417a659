#pragma once
// The information window shown from the main window's "i" sign.

#include <QDialog>

class QPlainTextEdit;

class TfrmInfo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInfo(QWidget *parent = nullptr);
    QPlainTextEdit *memoInfo;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool placed_ = false; // centred on the screen at the first showing only
};

// The text of the information window, line by line.
extern const char *const kInfoText;

extern TfrmInfo *frmInfo;
