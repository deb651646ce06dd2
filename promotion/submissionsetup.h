#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The user's ten details, as the Submission tab's detail boxes hold them.
struct SubmissionDetails
{
    QString firstName; // Text7
    QString surname;   // Text8
    QString email;     // Text9
    QString street;    // Text10
    QString city;      // Text11
    QString state;     // Text12
    QString zip;       // Text1
    QString phone;     // Text15
    QString fax;       // Text13
    QString company;   // Text16

    bool operator==(const SubmissionDetails &) const = default;
};

// One row of the URL list, addressed by its position from 1.
struct UrlEntry
{
    QString url;
    QString title;
    QString description;
    QString keywords; // every phrase followed by ", "

    bool operator==(const UrlEntry &) const = default;
};

// A whole set-up of the Submission tab as a profile keeps it.
struct SubmissionProfile
{
    QStringList engines; // ticked, in list order
    SubmissionDetails details;
    QList<UrlEntry> urls;
    bool viewInBrowser = false;
    bool printResults = false;

    bool operator==(const SubmissionProfile &) const = default;
};
