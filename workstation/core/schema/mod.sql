-- Findings-template database (db/mod.mdb): one row per node of the template tree.
CREATE TABLE IF NOT EXISTS "常见病变" (
  zid INTEGER PRIMARY KEY AUTOINCREMENT,
  fid INTEGER NOT NULL DEFAULT 0,
  "疾病名称" VARCHAR(100),
  "表现" TEXT,
  "诊断" TEXT
);
CREATE INDEX IF NOT EXISTS mod_fid ON "常见病变" (fid);
-- The version of this schema: a file that carries it and holds every object above is not
-- written at open.
PRAGMA user_version = 1;
