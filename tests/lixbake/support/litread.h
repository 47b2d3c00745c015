// Reading a written table file back through the table reader, as plain
// strings: every entity's keys in order and every table's name, column
// names and row tokens.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ReadTable {
    std::string name;
    int rows = 0; // from the header
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> cells; // tokens of each row

    // Index of the column, -1 when absent.
    int Column(const std::string& column) const;
    // The row's value in the named column as an integer.
    int Int(int row, const std::string& column) const;
};

struct ReadEntity {
    std::vector<std::pair<std::string, std::string>> keys;
    std::vector<ReadTable> tables;

    // Value of the first key named key, empty when absent.
    std::string Key(const std::string& key) const;
    bool HasKey(const std::string& key) const;
    // The first table named name, null when absent.
    const ReadTable* Table(const std::string& name) const;
    std::vector<std::string> TableNames() const;
};

// Every entity of the table file at path.
std::vector<ReadEntity> ReadTableFile(const std::string& path);
// The entity whose "classname" is classname; fails the test when absent.
const ReadEntity& EntityOf(const std::vector<ReadEntity>& file, const std::string& classname);
