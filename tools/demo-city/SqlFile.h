// Writing a new SQLite file for the demo city: the program's own database layer only opens existing
// files, so the generator talks to the engine directly. Every failure throws std::runtime_error.
#pragma once

#include <QByteArray>
#include <QString>

#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tl::demo {

class SqlFile {
public:
    // Creates the file (an existing one is removed first).
    explicit SqlFile(const QString& path);
    ~SqlFile();
    SqlFile(const SqlFile&) = delete;
    SqlFile& operator=(const SqlFile&) = delete;

    // Statements are ASCII or Windows-1251 bytes.
    void exec(const char* sql);
    void close();
    sqlite3* handle() const { return m_db; }
    const QString& path() const { return m_path; }

private:
    QString m_path;
    sqlite3* m_db = nullptr;
};

// One prepared INSERT. Values are added in column order, then run() writes the row.
// Text must already be Windows-1251 bytes: it is stored as TEXT, byte for byte.
class SqlInsert {
public:
    SqlInsert(SqlFile& file, const char* sql);
    ~SqlInsert();
    SqlInsert(const SqlInsert&) = delete;
    SqlInsert& operator=(const SqlInsert&) = delete;

    SqlInsert& add(long long value);
    SqlInsert& add(int value) { return add(static_cast<long long>(value)); }
    SqlInsert& add(double value);
    SqlInsert& add(std::string_view cp1251Text);
    SqlInsert& add(const char* text) = delete; // literals would skip the Windows-1251 encoding
    // "True" or "False", as the program writes booleans.
    SqlInsert& addBoolean(bool value);
    SqlInsert& addNull();
    SqlInsert& addBlob(const QByteArray& bytes);
    void run();

private:
    void check(int rc, const char* what);
    SqlFile& m_file;
    sqlite3_stmt* m_stmt = nullptr;
    int m_index = 0;
};

} // namespace tl::demo
