-- Case database (db/report.mdb): one row per case, and the lookup lists.
CREATE TABLE IF NOT EXISTS study (
  StudyKey INTEGER PRIMARY KEY AUTOINCREMENT,
  StudyUID VARCHAR(64),
  Name VARCHAR(64),
  CName VARCHAR(32),
  PatientID VARCHAR(64),
  Age VARCHAR(16),
  Sex VARCHAR(2),
  StudyID VARCHAR(64),
  StudyDate VARCHAR(10),
  ReferDoctor VARCHAR(32),
  Department VARCHAR(32),
  BodyPart VARCHAR(64),
  Method VARCHAR(64),
  ReportDate VARCHAR(10),
  Finding TEXT,
  Diagnosis TEXT,
  ReportDoctor VARCHAR(32),
  ApproveDoctor VARCHAR(32),
  ReportFilePath VARCHAR(255),
  ReportTitle VARCHAR(50),
  HospitalizedNo VARCHAR(50),
  BedNo VARCHAR(50),
  Device VARCHAR(50),
  MCOINo VARCHAR(50),
  RptFmt VARCHAR(50),
  Modality VARCHAR(50)
);
CREATE INDEX IF NOT EXISTS study_uid ON study (StudyUID);
CREATE INDEX IF NOT EXISTS study_folder ON study (ReportFilePath);
CREATE TABLE IF NOT EXISTS "本科医师" (id INTEGER PRIMARY KEY AUTOINCREMENT, "本科医师" VARCHAR(50));
CREATE TABLE IF NOT EXISTS "送检科室" (skid INTEGER PRIMARY KEY AUTOINCREMENT, "送检科室" VARCHAR(50));
CREATE TABLE IF NOT EXISTS "送检医师" (id INTEGER PRIMARY KEY AUTOINCREMENT, "送检医师" VARCHAR(50), skid INTEGER DEFAULT 0);
CREATE TABLE IF NOT EXISTS "检查部位" (id INTEGER PRIMARY KEY AUTOINCREMENT, "检查部位" VARCHAR(50));
CREATE TABLE IF NOT EXISTS "检查方法" (id INTEGER PRIMARY KEY AUTOINCREMENT, "检查方法" VARCHAR(50));
CREATE TABLE IF NOT EXISTS "报告标题" (id INTEGER PRIMARY KEY AUTOINCREMENT, "报告标题" VARCHAR(50));
-- The findings and diagnosis as the case search reads them: plain text, case folded, one row per
-- case. `study` keeps its columns for the host and older installations; the triggers queue every
-- case whose texts anyone writes, and the search refreshes the queued rows before it runs. Rows
-- written before the triggers existed are queued once, when the triggers are made.
CREATE TABLE IF NOT EXISTS study_search_text (StudyKey INTEGER PRIMARY KEY, Finding TEXT, Diagnosis TEXT);
CREATE TABLE IF NOT EXISTS study_search_stale (StudyKey INTEGER PRIMARY KEY);
INSERT OR IGNORE INTO study_search_stale (StudyKey) SELECT StudyKey FROM study WHERE NOT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = 'study_search_update');
CREATE TRIGGER IF NOT EXISTS study_search_insert AFTER INSERT ON study BEGIN INSERT OR IGNORE INTO study_search_stale (StudyKey) VALUES (new.StudyKey); END;
CREATE TRIGGER IF NOT EXISTS study_search_update AFTER UPDATE OF StudyKey, Finding, Diagnosis ON study BEGIN DELETE FROM study_search_text WHERE StudyKey = old.StudyKey; INSERT OR IGNORE INTO study_search_stale (StudyKey) VALUES (new.StudyKey); END;
CREATE TRIGGER IF NOT EXISTS study_search_delete AFTER DELETE ON study BEGIN DELETE FROM study_search_text WHERE StudyKey = old.StudyKey; DELETE FROM study_search_stale WHERE StudyKey = old.StudyKey; END;
-- Report images a save has staged in its case folder, recorded with the row in one transaction;
-- the next open moves them in when the save was cut short after the row was written.
CREATE TABLE IF NOT EXISTS pending_images (
  StudyKey INTEGER PRIMARY KEY,
  Folder VARCHAR(255),
  Written INTEGER,
  RemoveFrom INTEGER
);
-- The files of such a save: each under a name of its own save, with its size and SHA-256, so that
-- a file that is neither staged nor in place keeps the record.
CREATE TABLE IF NOT EXISTS pending_image_files (
  StudyKey INTEGER,
  Slot INTEGER,
  Staged VARCHAR(255),
  Size INTEGER,
  Sha256 VARCHAR(64),
  PRIMARY KEY (StudyKey, Slot)
);
-- The version of this schema: a file that carries it and holds every object above is not
-- written at open.
PRAGMA user_version = 1;
