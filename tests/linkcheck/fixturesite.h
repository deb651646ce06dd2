#pragma once

#include "tests/support/testhttpserver.h"

// A small site for the link checker: a start page with every kind of
// link (duplicates, a fragment, a 404, a download, mail, another host,
// scripts), pages in a sub-folder, a loop back to the start page, a chain
// of pages five levels deep and images that answer or are missing.
inline void serveFixtureSite(TestHttpServer &server)
{
    const auto page = [&](const char *path, const QByteArray &body) { server.serve(QString::fromLatin1(path), body); };
    page("/index.html",
         "<html><head><TITLE>Start</TITLE></head><body>\n"
         "<a href=\"a.html\">A</a> <A HREF='a.html#part'>A again</A>\n"
         "<a class=nav href=sub/b.html>B</a>\n"
         "<a href=\"missing.html\">gone</a> <a href=\"files/pack.zip\">zip</a>\n"
         "<a href=\"mailto:me@example.com\">mail</a> <a href=\"http://other.invalid/x.html\">out</a>\n"
         "<a href=\"#top\">top</a> <a href=\"javascript:void(0)\">js</a>\n"
         "<img src=\"img/ok.png\"> <img alt='x' src=\"img/broken.png\"> <IMG SRC=\"img/ok.png\">\n"
         "</body></html>");
    page("/a.html",
         "<html><title>A</title><a href=\"c.html\">C</a> <a href=\"index.html\">home</a>"
         " <a href=\"sub/b.html\">B</a> <img src=\"img/ok.png\"></html>");
    page("/sub/b.html",
         "<html><body><a href=\"../c.html\">C</a> <a href=\"../notes.txt\">notes</a>"
         " <img src=\"../img/b.png\"></body></html>");
    page("/c.html", "<title>C</title><a href=\"d.html\">D</a>");
    page("/d.html", "<title>D</title><a href=\"e.html\">E</a>");
    page("/e.html", "<title>E</title><a href=\"f.html\">F</a>");
    page("/f.html", "<title>F</title><a href=\"g.html\">G</a><img src=\"img/f.png\">");
    page("/g.html", "<title>G</title>");
    server.serve(QStringLiteral("/notes.txt"), "plain text, no title", "text/plain");
    server.serve(QStringLiteral("/files/pack.zip"), QByteArray(4096, 'z'), "application/zip");
    for (const char *image : {"/img/ok.png", "/img/b.png", "/img/f.png"})
        server.serve(QString::fromLatin1(image), "PNG", "image/png");
}
