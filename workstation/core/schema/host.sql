-- The tables of the host's study database (DICOMdb.mdb) that the workstation reads. The host
-- owns this database; tests, benches and the demo create one with this script.
CREATE TABLE IF NOT EXISTS Series (
  SeriesKey INTEGER PRIMARY KEY AUTOINCREMENT,
  ReferencedStudyComponent VARCHAR(64),
  SeriesNumber VARCHAR(12),
  SeriesInstanceUID VARCHAR(64)
);
CREATE TABLE IF NOT EXISTS Image (
  ImageKey INTEGER PRIMARY KEY AUTOINCREMENT,
  SeriesInstanceUID VARCHAR(64),
  SOPInstanceUID VARCHAR(64)
);
CREATE INDEX IF NOT EXISTS series_study ON Series (ReferencedStudyComponent);
CREATE INDEX IF NOT EXISTS image_series ON Image (SeriesInstanceUID);
