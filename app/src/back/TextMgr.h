#pragma once

#include <QString>
#include <QVector>

#include <memory>
#include <shared_mutex>

class QTranslator;

// The number of an entry of the text table, 0 to 406.
using TextId = int;

// Every user-visible text in the configured language, by text id. The table
// is filled from fixed English source texts through the translation file
// "language_<code>.qm" of the program's data folder; without one, every
// entry is its source text. Used through Singleton<TextMgr>. It is refilled
// on the GUI thread and read on any thread: readers take copies under a read
// lock, a refill is built aside and swapped in under the write lock.
class TextMgr {
public:
    static constexpr int textCount = 407;

    // The English source of an entry; a null context marks a fixed symbol
    // (or a reserved entry) that is never translated.
    struct Source {
        const char* context;
        const char* text;
    };

    TextMgr();
    ~TextMgr();

    // A copy of the entry; a null text for an id outside the table.
    static QString text(TextId id);
    // The entry as a field label: followed by ':' unless the language
    // writes its labels without one.
    static QString get_append_colon(TextId id);
    // Loads the configured language's file again and refills the table.
    static void retranslate();
    // Translates a name from the built-in tables ("material", "resolution").
    static QString tsQString(const char* context, const QString& text);
    // Never called: it names the texts translated elsewhere at run time, so
    // that the extraction for the translation files collects them too.
    static void showExtraTs();

    static Source source(TextId id);
    // What the entry reads without a translation: its source, or the
    // English wording that replaced the source's (the source stays the key
    // of the translations).
    static QString englishText(TextId id);
    // The texts of showExtraTs other than the built-in table names.
    static QVector<Source> extraSources();

private:
    bool loadQm(); // the no-colon flag of the loaded language
    void setupText(bool noColon);
    void assertCheck() const;

    std::unique_ptr<QTranslator> m_translator; // null while no file is loaded
    QVector<QString> m_textTbl;
    bool m_noColon = false;
    // A standard lock, which thread checkers see through.
    mutable std::shared_mutex m_lock;
};

// TextMgr::text, in short.
QString ts(TextId id);

// The entry, or the fallback (read as ASCII; a null text for a null pointer)
// when the text table cannot be built, for example out of memory.
QString tryTs(TextId id, const char* fallback);
