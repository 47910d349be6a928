#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace tovio {

// A full-window page for writing a text update on one of the server's colours. The palette
// button steps through the colours; sending posts the trimmed text with the colour text as the
// server gave it, and closes the page with the navigator result true.
class TextStatusComposer : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kMaxLength = 700;

    explicit TextStatusComposer(QStringList colours, QWidget* parent = nullptr);

    int colourIndex() const { return colour_; }
    QString colourText() const { return colours_.value(colour_); }
    bool posting() const { return posting_; }
    QPlainTextEdit* editor() const { return editor_; }
    QToolButton* paletteButton() const { return palette_; }
    QPushButton* sendButton() const { return send_; }

    void nextColour();
    QCoro::Task<> post();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void onTextChanged();
    void fitEditor();
    void setPosting(bool posting);
    void retranslate();

    QStringList colours_;
    int colour_ = 0;
    bool posting_ = false;

    QToolButton* back_ = nullptr;
    QToolButton* palette_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    QLabel* counter_ = nullptr;
    QStackedLayout* sendStack_ = nullptr;
    QPushButton* send_ = nullptr;
};

}  // namespace tovio
