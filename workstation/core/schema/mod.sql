-- Findings-template database (db/mod.mdb): one row per node of the template tree.
CREATE TABLE IF NOT EXISTS "常见病变" (
  zid INTEGER PRIMARY KEY AUTOINCREMENT,
  fid INTEGER NOT NULL DEFAULT 0,
  "疾病名称" VARCHAR(100),
  "表现" TEXT,
  "诊断" TEXT
);
CREATE INDEX IF NOT EXISTS mod_fid ON "常见病变" (fid);
