#!/usr/bin/python3
"""Builds a demo program folder for VelmoraReport from pydicom's sample files:
the host's study database (db/DICOMdb.mdb) and image store (RepImg/dcm/<study>/<series>/<sop>.dcm),
and a hand-over config.ini in GBK. The workstation's own databases are made by
`VelmoraReport --init-db`.

    make_demo_folder.py FOLDER
"""
import os
import shutil
import sqlite3
import sys

import pydicom
from pydicom.data import get_testdata_file

STUDY_UID = "1.2.826.0.1.3680043.8.498.1"
SERIES = [  # (series number, sample files)
    ("1", ["CT_small.dcm"]),
    ("2", ["MR_small.dcm", "MR_small_RLE.dcm"]),
    ("3", ["SC_rgb_rle_2frame.dcm"]),
]
HOST_SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                           "..", "workstation", "core", "schema", "host.sql")


def main(folder):
    store = os.path.join(folder, "RepImg", "dcm", STUDY_UID)
    os.makedirs(os.path.join(folder, "db"), exist_ok=True)
    os.makedirs(store, exist_ok=True)
    db_path = os.path.join(folder, "db", "DICOMdb.mdb")
    if os.path.exists(db_path):
        os.remove(db_path)
    db = sqlite3.connect(db_path)
    with open(HOST_SCHEMA, encoding="utf-8") as f:
        db.executescript(f.read())
    seen = set()
    for number, files in SERIES:
        series_uid = f"{STUDY_UID}.{number}"
        db.execute("insert into Series (ReferencedStudyComponent, SeriesNumber, SeriesInstanceUID)"
                   " values (?, ?, ?)", (STUDY_UID, number, series_uid))
        os.makedirs(os.path.join(store, series_uid), exist_ok=True)
        for name in files:
            source = get_testdata_file(name)
            sop = str(pydicom.dcmread(source, stop_before_pixels=True).SOPInstanceUID)
            while sop in seen:
                sop += ".1"
            seen.add(sop)
            shutil.copyfile(source, os.path.join(store, series_uid, sop + ".dcm"))
            db.execute("insert into [Image] (SeriesInstanceUID, SOPInstanceUID) values (?, ?)",
                       (series_uid, sop))
    db.commit()
    db.close()
    handover = ("[config]\r\nPatientID=P0001\r\nPatientName=张三\r\nSex=M\r\nModality=CT\r\n"
                "StudyDate=20090423\r\nStudyUID=" + STUDY_UID + "\r\nAccessionNo=A100\r\n")
    with open(os.path.join(folder, "config.ini"), "wb") as f:
        f.write(handover.encode("gbk"))


if __name__ == "__main__":
    main(sys.argv[1])
