#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <vector>

namespace tovio {

// Spell checking of what the user writes, with the system's Hunspell dictionaries: the one of the
// interface language and English, when they are installed. Without either the checker is off and
// every word counts as right. Words the user added are kept, one a line, in a personal list that
// applies to every language.
class SpellChecker {
  public:
    // A stretch of text: its start and length in UTF-16 units.
    struct Span {
        int start = 0;
        int length = 0;
        bool operator==(const Span&) const = default;
    };

    // The folders that hold "<lang>_<REGION>.aff/.dic" pairs.
    static QStringList systemDictionaryDirs();

    // `personalFile` may be empty: added words then last for the run only.
    SpellChecker(QStringList dictionaryDirs, QString personalFile);
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    // Dictionaries read from disk, ready to be taken into use.
    struct Loaded;
    // Reads the dictionaries of `lang` (an interface language code such as "hi") and English
    // from `dirs`. Touches nothing shared: it may run on another thread (reading takes from
    // 0.1 to 0.25 s a language).
    static std::shared_ptr<Loaded> read(const QStringList& dirs, const QString& lang);
    // Puts dictionaries read for `lang` in place of the ones in use.
    void adopt(const QString& lang, std::shared_ptr<Loaded> loaded);
    // Reads and adopts the dictionaries of `lang` at once; the same language again costs nothing.
    void setLanguage(const QString& lang);
    const QStringList& dictionaryDirs() const { return dirs_; }
    QString language() const { return lang_; }
    // Whether any dictionary is loaded.
    bool enabled() const { return !dictionaries_.empty(); }
    // The dictionaries in use, such as "hi_IN", "en_US".
    QStringList dictionaries() const;

    // Whether a loaded dictionary of the word's writing system (or the personal list) knows the
    // word; a word in a writing system no loaded dictionary covers is not checked (right).
    // Answers are cached.
    bool isCorrect(QStringView word);
    // Up to `max` corrections, best first, from every loaded dictionary.
    QStringList suggestions(const QString& word, int max = 5);
    // Adds the word to the personal list (and its file): it counts as right from now on.
    // False when the file cannot be written (the word is still accepted for this run).
    bool addWord(const QString& word);

    // The words of `text` that are checked: links, @names, e-mail addresses and words with
    // digits are left out.
    static QList<Span> checkedWords(QStringView text);
    // The misspelt words of `text`.
    QList<Span> misspelt(QStringView text);

  private:
    struct Dictionary;
    void loadPersonal();

    QStringList dirs_;
    QString personalFile_;
    QString lang_;
    std::vector<std::shared_ptr<Dictionary>> dictionaries_;
    QHash<QString, bool> cache_;
    QStringList personal_;
};

}  // namespace tovio
