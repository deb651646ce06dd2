#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

// The keys of the engine catalogue, in the order in which a line is searched
// for them; a reader passes the values on in this order too.
enum class CatalogueKey {
    EngineName,
    Submission,
    Optimize,
    Position,
    Generate,
    Method,
    FName,
    SName,
    FullName,
    Email,
    Street,
    City,
    State,
    Zip,
    Phone,
    Resubmit,
    Notes,
    Referer,
    Fax,
    Company,
    SubmitUrl,
    SubmitAction,
    SubmitExtras,
    GenText,
};

// The four tabs whose engine lists the catalogue's flags fill.
enum class TabFlag { Submission, Optimize, Position, Generate };

struct TabFlagPair
{
    QString engine;
    TabFlag flag = TabFlag::Submission;
};

// One piece of an engine's form data, in catalogue order: a detail key with
// the engine's field name (its "=" included), or a line of fixed extras.
struct EngineField
{
    CatalogueKey key = CatalogueKey::SubmitExtras;
    QString text;
};

// What one block reading of an engine gives the submission run and the
// META wizard: the last line read wins for the single values; every detail
// line and every extras line adds one more field.
struct EngineEntry
{
    enum class Method { None, Post, Get, Email, Www };

    QString name;
    bool found = false; // the opening line was met at least once
    QString method;
    QString resubmit;
    QString notes;
    QStringList allNotes; // every "notes=" line in turn
    QString referer;
    QString submitUrl;
    QString submitAction;
    QString genText;
    QList<EngineField> fields;

    // The method as the run knows it: compared exactly, capitals counting.
    Method submissionMethod() const;
    bool needs(CatalogueKey detailKey) const;
};

// Reads Resources/se.dat. Every reading opens the file, goes over it from
// the first line to the last and closes it; nothing is kept between
// readings, so a file the updater replaced counts from the next reading.
//
// Accepted input: text lines (UTF-8, else Windows-1252; CR LF, CR or LF).
// A key is found anywhere in a line without regard to case, but its value
// is the line without as many leading characters as the key is long, so
// keys belong at the start of their lines. A block opens at the line that
// is exactly "enginename=" and the engine's name and ends at the next line
// with no character at all; the reading goes on to the end of the file and
// a second block under the same opening line is read as well. Flag reading
// knows no block ends: a flag belongs to the engine named last.
class EngineCatalogue final
{
public:
    explicit EngineCatalogue(QString path) : m_path(std::move(path)) {}

    QString path() const { return m_path; }
    // Why the last reading found no file to read; empty after a good one.
    QString errorString() const { return m_error; }

    static QString keyText(CatalogueKey key);
    static bool isDetailKey(CatalogueKey key);
    static const QList<CatalogueKey> &detailKeys();
    // The keys of the submission run, of the engine tick and of the wizard.
    static const QList<CatalogueKey> &runKeys();
    static const QList<CatalogueKey> &wizardKeys();

    using BlockSink = std::function<void(CatalogueKey key, const QString &value)>;
    // Passes every key of `keys` found in every line of the engine's block,
    // in file order and, within a line, in key order. False when the file
    // cannot be read (nothing is passed then).
    bool readBlock(const QString &engineName, const QList<CatalogueKey> &keys, const BlockSink &sink);
    // The block read with the run's keys and put together as the run uses it.
    EngineEntry readEntry(const QString &engineName);

    // One pair for every tab flag, in file order; empty when the file
    // cannot be read.
    QList<TabFlagPair> readFlags();

private:
    bool load(QStringList &lines);

    QString m_path;
    QString m_error;
};
