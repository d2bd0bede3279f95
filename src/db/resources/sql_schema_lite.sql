CREATE TABLE config (
    name TEXT NOT NULL PRIMARY KEY,
    value TEXT
);

CREATE TABLE stations (
    idx INTEGER PRIMARY KEY,
    name TEXT
);

CREATE TABLE storages (
    idx INTEGER PRIMARY KEY,
    name TEXT,
    description TEXT,
    defaultlocation TEXT,
    importfolder TEXT
);

CREATE TABLE folders (
    idx INTEGER PRIMARY KEY,
    parent INTEGER,
    name TEXT
);
CREATE INDEX folders_parent ON folders (parent, name);

CREATE TABLE folder_config (
    station INTEGER,
    folder INTEGER,
    name TEXT,
    value TEXT
);
CREATE INDEX folder_config_folder ON folder_config (folder, station);
CREATE INDEX folder_config_station ON folder_config (station);

CREATE TABLE items (
    idx INTEGER PRIMARY KEY,
    externalid TEXT,
    title TEXT,
    artists TEXT,
    type TEXT,
    duration REAL,
    totalduration REAL,
    comment TEXT,
    xmltype TEXT,
    xmldata TEXT,
    created TEXT,
    fadeduration REAL,
    endtype INTEGER,
    color TEXT,
    amplification REAL,
    pitch REAL,
    tempo REAL
);
CREATE INDEX items_externalid ON items (externalid);
CREATE INDEX items_order ON items (artists, title);
CREATE INDEX items_title ON items (title);
CREATE INDEX items_type ON items (type);

CREATE TABLE item_artists (
    item INTEGER NOT NULL,
    pos INTEGER,
    artist TEXT
);
CREATE INDEX item_artists_item ON item_artists (item, pos);
CREATE INDEX item_artists_artist ON item_artists (artist);

CREATE TABLE item_attributes (
    item INTEGER NOT NULL,
    name TEXT,
    value TEXT
);
CREATE INDEX item_attributes_item ON item_attributes (item);
CREATE INDEX item_attributes_name ON item_attributes (name, value);

CREATE TABLE item_filenames (
    item INTEGER NOT NULL,
    storage INTEGER,
    filename TEXT
);
CREATE INDEX item_filenames_item ON item_filenames (item);
CREATE INDEX item_filenames_storage ON item_filenames (storage, filename);

CREATE TABLE item_folders (
    item INTEGER NOT NULL,
    folder INTEGER NOT NULL
);
CREATE INDEX item_folders_folder ON item_folders (folder, item);
CREATE INDEX item_folders_item ON item_folders (item);

CREATE TABLE item_restrictions (
    item INTEGER NOT NULL,
    station INTEGER NOT NULL,
    hours TEXT
);
CREATE INDEX item_restrictions_item ON item_restrictions (item, station);
CREATE INDEX item_restrictions_station ON item_restrictions (station);

CREATE TABLE item_cuemarkers (
    item INTEGER NOT NULL,
    type TEXT,
    value REAL
);
CREATE INDEX item_cuemarkers_item ON item_cuemarkers (item);

CREATE TABLE item_cuedata (
    item INTEGER NOT NULL,
    class TEXT,
    xmldata TEXT
);
CREATE INDEX item_cuedata_item ON item_cuedata (item);

CREATE TABLE item_containercontent (
    item INTEGER NOT NULL,
    pos INTEGER,
    subitem INTEGER,
    xmldata TEXT
);
CREATE INDEX item_containercontent_item ON item_containercontent (item, pos);
CREATE INDEX item_containercontent_subitem ON item_containercontent (subitem);

CREATE TABLE item_icons (
    item INTEGER NOT NULL,
    filename TEXT,
    data TEXT
);
CREATE INDEX item_icons_item ON item_icons (item);

CREATE TABLE playlist (
    station INTEGER NOT NULL,
    subplaylist INTEGER NOT NULL,
    slot TEXT NOT NULL,
    pos INTEGER NOT NULL,
    item INTEGER,
    duration REAL,
    xmltype TEXT,
    xmldata TEXT,
    timing TEXT,
    fixtime TEXT,
    starttime TEXT,
    metadata TEXT
);
CREATE INDEX playlist_slot ON playlist (station, subplaylist, slot, pos);
CREATE INDEX playlist_item_use ON playlist (station, item, slot);
CREATE INDEX playlist_item ON playlist (item);

CREATE TABLE playlist_attributes (
    station INTEGER NOT NULL,
    subplaylist INTEGER,
    slot TEXT,
    name TEXT,
    value TEXT
);
CREATE INDEX playlist_attributes_station ON playlist_attributes (station);

CREATE TABLE playlistlog (
    starttime TEXT,
    station INTEGER,
    studio TEXT,
    item INTEGER,
    uniqueid TEXT,
    duration REAL
);
CREATE INDEX playlistlog_play ON playlistlog (item, uniqueid);
CREATE INDEX playlistlog_station ON playlistlog (station, item, starttime);

CREATE TABLE templates (
    idx INTEGER PRIMARY KEY,
    name TEXT,
    description TEXT,
    xmldata TEXT
);
CREATE INDEX templates_name ON templates (name);

CREATE TABLE template_assignment (
    station INTEGER NOT NULL,
    subplaylist INTEGER NOT NULL,
    weekday INTEGER,
    hour INTEGER,
    template INTEGER
);
CREATE INDEX template_assignment_slot ON template_assignment (station, subplaylist);
CREATE INDEX template_assignment_template ON template_assignment (template);

CREATE TABLE subplaylists (
    idx INTEGER PRIMARY KEY,
    name TEXT,
    groupname TEXT,
    target_duration INTEGER
);

CREATE VIRTUAL TABLE items_search USING fts5(title, artists, tokenize='trigram');
