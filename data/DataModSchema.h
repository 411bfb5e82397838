#pragma once

#include "DataMod.h"

#include <span>

// The layout of one dataset of the project data module: its components,
// the statement of its local query, its fields, indexes, master link and
// case option. DataMod.cpp builds the module from the table of these.
//
// Fields: comma-separated "NAME TYPE" entries. TYPE is I (integer), S<n>
// (text of n 8-bit characters), F (floating point), T (date-time), B (blob),
// L (boolean), A (auto-increment integer); a trailing '!' marks a required
// field, which in a project table is the key the database generates. A name prefixed '='
// is a calculated field, '~' a calculated field stored with the rows.
// Indexes: '|'-separated "Name=Field;Field/Options"; options D descending,
// C case-insensitive, P primary, U unique; "C:Field;Field" limits the
// case-insensitive order to those fields.
struct TDataSetLayout {
    TClientDataSet *TDataModuleKVS::*DataSet;
    TQueryProvider *TDataModuleKVS::*Provider; // nullptr: local only
    TLocalQuery *TDataModuleKVS::*Query;
    TDataSource *TDataModuleKVS::*Source;
    const char *Name;  // component name of the dataset
    const char *Table; // table that changes go to; nullptr: local only
    const char *Select;
    const char *Fields;
    const char *Indexes;
    const char *ActiveIndex;
    const char *MasterSource; // component name of the master's data source
    const char *MasterFields;
    bool CaseInsensitive; // filters compare without regard to case
    bool WhereAll;        // updates locate rows by all columns (else by key)
};

// Every dataset of the module that has a layout of its own (clones have none),
// project tables first, in the order of the module's table list.
std::span<const TDataSetLayout> DataModLayouts();
