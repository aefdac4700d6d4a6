#!/usr/bin/python3
"""Builds a demo program folder for VelmoraReport from pydicom's sample files, holding what an
installation holds: the host's study database (db/DICOMdb.mdb) and image store
(RepImg/dcm/<study>/<series>/<sop>.dcm), a hand-over config.ini in GBK, the capture library's
config.xml and a findings-template database (db/mod.mdb) with a few templates. The case database
starts empty on every build, so its case folders all lie in this folder; `VelmoraReport
--init-db` makes it.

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
SCHEMAS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "workstation", "core", "schema")
HOST_SCHEMA = os.path.join(SCHEMAS, "host.sql")
TEMPLATE_SCHEMA = os.path.join(SCHEMAS, "mod.sql")
# The crop rectangle of the capture library: the whole 768 x 576 frame.
CONFIG_XML = ('<?xml version="1.0" encoding="UTF-8"?>\n<config>\n'
              '  <ImageCut top="0" left="0" width="767" height="575"/>\n</config>\n')
# (zid, fid, name, findings, diagnosis)
TEMPLATES = [
    (1, 0, "头颅", "", ""),
    (2, 1, "头颅CT平扫未见异常", "{脑实质}未见异常密度影，{脑室系统}大小形态正常，{中线结构}居中。",
     "头颅CT平扫未见异常。"),
    (3, 0, "胸部", "", ""),
    (4, 3, "胸部正常", "{双肺}纹理清晰，未见实变影，{纵隔}居中，{心影}大小正常。", "胸部未见异常。"),
    (5, 0, "腹部", "", ""),
    (6, 5, "脂肪肝", "{肝脏}形态正常，密度弥漫性减低，肝内血管显示清晰。", "脂肪肝。"),
]


def write_templates(folder):
    """The template database with the demo's templates, unless it already holds some."""
    db = sqlite3.connect(os.path.join(folder, "db", "mod.mdb"))
    with open(TEMPLATE_SCHEMA, encoding="utf-8") as f:
        db.executescript(f.read())
    if db.execute('select count(*) from "常见病变"').fetchone()[0] == 0:
        db.executemany('insert into "常见病变" (zid, fid, "疾病名称", "表现", "诊断") values (?, ?, ?, ?, ?)',
                       TEMPLATES)
    db.commit()
    db.close()


def clear_cases(folder):
    """The case database and case folders of an earlier build go: rows made elsewhere would
    point outside this folder."""
    report = os.path.join(folder, "db", "report.mdb")
    if os.path.exists(report):
        os.remove(report)
    images = os.path.join(folder, "RepImg")
    if os.path.isdir(images):
        for name in os.listdir(images):
            path = os.path.join(images, name)
            if name != "dcm" and os.path.isdir(path):
                shutil.rmtree(path)


def main(folder):
    store = os.path.join(folder, "RepImg", "dcm", STUDY_UID)
    os.makedirs(os.path.join(folder, "db"), exist_ok=True)
    clear_cases(folder)
    os.makedirs(store, exist_ok=True)
    write_templates(folder)
    config_xml = os.path.join(folder, "config.xml")
    if not os.path.exists(config_xml):  # the crop window rewrites it
        with open(config_xml, "w", encoding="utf-8") as f:
            f.write(CONFIG_XML)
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
