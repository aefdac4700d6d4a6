#pragma once
// The schema scripts of the workstation's databases, as shipped in workstation/core/schema.

namespace velmora::workstation {

const char* reportSchemaScript();    // db/report.mdb: study and the lookup lists
const char* templateSchemaScript();  // db/mod.mdb: the findings templates
const char* hostSchemaScript();      // the host's DICOMdb.mdb: the tables the workstation reads

}  // namespace velmora::workstation
