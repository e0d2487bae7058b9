--
-- Dossiva database, version 1: the base tables and the seed rows.
-- Parameters: :admin_id (the built-in administrator's id), :admin_password (its hash).
--

SET statement_timeout = 0;
SET lock_timeout = 0;
SET idle_in_transaction_session_timeout = 0;
SET client_encoding = 'UTF8';
SET standard_conforming_strings = on;
SELECT pg_catalog.set_config('search_path', '', false);
SET check_function_bodies = false;
SET xmloption = content;
SET client_min_messages = warning;
SET row_security = off;
SET default_table_access_method = heap;

--
-- Functions
--

CREATE FUNCTION public.priorities_value() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  NEW.value := (SELECT max(p.value) FROM public.priorities p);
  RETURN NEW;
END;
$$;

--
-- Tables
--

CREATE TABLE public.custom_fields (
    id uuid NOT NULL,
    form_id uuid NOT NULL,
    name character varying(30) NOT NULL,
    field_type smallint NOT NULL,
    required boolean NOT NULL,
    hint character varying(100),
    order_position smallint,
    attributes jsonb NOT NULL
);

CREATE TABLE public.features (
    id uuid NOT NULL,
    name character varying(100) NOT NULL,
    module_id uuid NOT NULL
);

CREATE TABLE public.forms (
    id uuid NOT NULL,
    name character varying(100) NOT NULL,
    description character varying(500)
);

CREATE TABLE public.incident_attachments (
    id uuid NOT NULL,
    incident_id uuid NOT NULL,
    date_added timestamp without time zone NOT NULL,
    file_description character varying(1000),
    file_extension character varying(4) NOT NULL,
    source_file_name character varying(256) NOT NULL
);

CREATE TABLE public.incident_cameras (
    id uuid NOT NULL,
    incident_id uuid NOT NULL,
    name character varying(50) NOT NULL,
    description text,
    server_id uuid,
    start_datetime timestamp without time zone,
    end_datetime timestamp without time zone,
    vms_must_download_video boolean,
    vms_video_file_names jsonb,
    vms_video_file_found boolean,
    vms_error_message character varying(100),
    vms_last_download_attempt timestamp without time zone
);

CREATE TABLE public.incident_types (
    id uuid NOT NULL,
    name character varying(30) NOT NULL,
    form_id uuid,
    priority_id uuid,
    description character varying(100),
    deleted boolean DEFAULT false NOT NULL,
    owner_id uuid
);

CREATE TABLE public.incidents (
    id uuid NOT NULL,
    type_id uuid NOT NULL,
    created_date timestamp without time zone NOT NULL,
    closed_date timestamp without time zone,
    occurred_date timestamp without time zone NOT NULL,
    conclusion_date timestamp without time zone,
    location_id uuid,
    priority_id uuid,
    custom_fields jsonb,
    descriptions text NOT NULL,
    notes text,
    user_id uuid NOT NULL,
    custom_fields_structure jsonb
);

CREATE TABLE public.locations (
    id uuid NOT NULL,
    name character varying(50) NOT NULL,
    description character varying(150),
    address character varying(300),
    latitude numeric(9,7),
    longitude numeric(10,7)
);

CREATE TABLE public.maintenance (
    database_version integer NOT NULL
);

CREATE TABLE public.modules (
    id uuid NOT NULL,
    name character varying(100) NOT NULL
);

CREATE TABLE public.priorities (
    id uuid NOT NULL,
    name character varying(30) NOT NULL,
    value integer,
    color character varying(20) NOT NULL
);

CREATE TABLE public.system_settings (
    id uuid DEFAULT '28d45469-404c-4117-af5a-f57c0b7bf8e8'::uuid NOT NULL,
    language smallint DEFAULT 0 NOT NULL,
    map_google_api_key character varying(40),
    smtp_host character varying(100),
    smtp_port integer,
    smtp_sender character varying(100),
    smtp_username character varying(100),
    smtp_password character varying(100),
    smtp_ssl boolean,
    server_domain character varying(100),
    file_default_path character varying(1000),
    file_image_max_size integer DEFAULT 5.120,
    file_audio_max_size integer DEFAULT 5.120,
    file_video_max_size integer DEFAULT 102.400,
    file_doc_max_size integer DEFAULT 10.240,
    file_max_size integer DEFAULT 5.120,
    file_image_types character varying(200) DEFAULT 'png, jpg'::character varying,
    file_audio_types character varying(200) DEFAULT 'mp3, wav'::character varying,
    file_video_types character varying(200) DEFAULT 'mp4, mov, avi'::character varying,
    file_doc_types character varying(200) DEFAULT 'doc, docx, rtf, pdf'::character varying
);

CREATE TABLE public.user_groups (
    id uuid NOT NULL,
    name character varying(30) NOT NULL,
    description character varying(200)
);

CREATE TABLE public.user_groups_features (
    id uuid NOT NULL,
    group_id uuid NOT NULL,
    feature_id uuid NOT NULL
);

CREATE TABLE public.user_groups_users (
    id uuid NOT NULL,
    group_id uuid NOT NULL,
    user_id uuid NOT NULL
);

CREATE TABLE public.user_settings (
    id uuid NOT NULL,
    user_id uuid NOT NULL,
    theme smallint DEFAULT 0 NOT NULL,
    language smallint DEFAULT 0 NOT NULL
);

CREATE TABLE public.users (
    id uuid NOT NULL,
    name character varying(50) NOT NULL,
    last_name character varying(50),
    username character varying(100),
    password character varying(64),
    actived boolean DEFAULT true NOT NULL,
    created timestamp without time zone NOT NULL,
    avatar bytea,
    deleted boolean DEFAULT false NOT NULL,
    email character varying(100),
    token_password character varying(64),
    kind integer DEFAULT 0 NOT NULL,
    vms_server_id uuid,
    vms_password bytea,
    token_valid_date timestamp without time zone
);

CREATE TABLE public.vms_servers (
    id uuid NOT NULL,
    name character varying(50) NOT NULL,
    description character varying(100),
    ip character varying(100) NOT NULL,
    port integer NOT NULL,
    password character varying(100),
    ssl boolean NOT NULL
);

--
-- Primary keys and uniques
--

ALTER TABLE ONLY public.custom_fields
    ADD CONSTRAINT custom_fields_pkey PRIMARY KEY (id);

ALTER TABLE ONLY public.features
    ADD CONSTRAINT features_pkey PRIMARY KEY (id);

ALTER TABLE ONLY public.features
    ADD CONSTRAINT features_idx_fetuare_module_unique UNIQUE (module_id, id);

ALTER TABLE ONLY public.forms
    ADD CONSTRAINT forms_pkey PRIMARY KEY (id);

ALTER TABLE ONLY public.forms
    ADD CONSTRAINT forms_idx_name UNIQUE (name);

ALTER TABLE ONLY public.incident_attachments
    ADD CONSTRAINT incident_attachments_pkey PRIMARY KEY (id);

ALTER TABLE ONLY public.incident_attachments
    ADD CONSTRAINT incident_attachments_idx_incident_id_unique UNIQUE (id, incident_id);

ALTER TABLE ONLY public.incident_cameras
    ADD CONSTRAINT incident_cameras_pkey PRIMARY KEY (id);

ALTER TABLE ONLY public.incident_cameras
    ADD CONSTRAINT incident_cameras_id_unique_server_camera UNIQUE (incident_id, server_id, name);

ALTER TABLE ONLY public.incident_types
    ADD CONSTRAINT incident_types_pkey PRIMARY KEY (id);

ALTER TABLE ONLY public.incidents
    ADD CONSTRAINT incidents_pkey PRIMARY KEY (id);

ALTER TABLE ONLY public.locations
    ADD CONSTRAINT locations_pkey PRIMARY KEY (id);

ALTER TABLE ONLY public.locations
    ADD CONSTRAINT locations_idx_name_unique UNIQUE (name);

ALTER TABLE ONLY public.modules
    ADD CONSTRAINT modules_pkey PRIMARY KEY (id);

ALTER TABLE ONLY public.modules
    ADD CONSTRAINT modules_idx_name_unique UNIQUE (name);

ALTER TABLE ONLY public.priorities
    ADD CONSTRAINT priorities_pkey PRIMARY KEY (id);

ALTER TABLE ONLY public.priorities
    ADD CONSTRAINT priorities_idx_color_unique UNIQUE (color);

ALTER TABLE ONLY public.priorities
    ADD CONSTRAINT priorities_idx_name_unique UNIQUE (name);

ALTER TABLE ONLY public.priorities
    ADD CONSTRAINT priorities_idx_value_unique UNIQUE (value);

ALTER TABLE ONLY public.system_settings
    ADD CONSTRAINT system_settings_pkey PRIMARY KEY (id);

ALTER TABLE ONLY public.user_groups
    ADD CONSTRAINT user_groups_pkey PRIMARY KEY (id);

ALTER TABLE ONLY public.user_groups
    ADD CONSTRAINT user_groups_idx_name_unique UNIQUE (name);

ALTER TABLE ONLY public.user_groups_features
    ADD CONSTRAINT user_groups_features_pkey PRIMARY KEY (id);

ALTER TABLE ONLY public.user_groups_features
    ADD CONSTRAINT user_groups_features_idx_unique UNIQUE (group_id, feature_id);

ALTER TABLE ONLY public.user_groups_users
    ADD CONSTRAINT user_groups_users_pkey PRIMARY KEY (id);

ALTER TABLE ONLY public.user_groups_users
    ADD CONSTRAINT user_groups_idx_unique UNIQUE (group_id, user_id);

ALTER TABLE ONLY public.user_settings
    ADD CONSTRAINT user_settings_pkey PRIMARY KEY (id);

ALTER TABLE ONLY public.user_settings
    ADD CONSTRAINT user_settings_user_id_unique UNIQUE (user_id);

ALTER TABLE ONLY public.users
    ADD CONSTRAINT users_pkey PRIMARY KEY (id);

ALTER TABLE ONLY public.users
    ADD CONSTRAINT users_idx_username_unique UNIQUE (username);

ALTER TABLE ONLY public.users
    ADD CONSTRAINT users_idx_email_unique UNIQUE (email);

ALTER TABLE ONLY public.vms_servers
    ADD CONSTRAINT vms_servers_pkey PRIMARY KEY (id);

ALTER TABLE ONLY public.vms_servers
    ADD CONSTRAINT vms_servers_idx_name_unique UNIQUE (name);

ALTER TABLE ONLY public.vms_servers
    ADD CONSTRAINT vms_servers_idx_ip_port_unique UNIQUE (ip, port);

--
-- Indexes
--

CREATE INDEX incidents_idx_type_id_asc ON public.incidents USING btree (type_id);

CREATE INDEX incidents_idx_location_id_asc ON public.incidents USING btree (location_id);

CREATE INDEX incidents_idx_priority_id_asc ON public.incidents USING btree (priority_id);

CREATE INDEX incidents_idx_user_id_asc ON public.incidents USING btree (user_id);

--
-- Foreign keys
--

ALTER TABLE public.custom_fields
    ADD CONSTRAINT custom_fields_fkey_forms FOREIGN KEY (form_id) REFERENCES public.forms(id)
    ON UPDATE CASCADE ON DELETE CASCADE NOT VALID;

ALTER TABLE public.features
    ADD CONSTRAINT features_fkey_modules FOREIGN KEY (module_id) REFERENCES public.modules(id)
    ON DELETE CASCADE NOT VALID;

ALTER TABLE ONLY public.incident_attachments
    ADD CONSTRAINT incident_attachments_fkey_incidents FOREIGN KEY (incident_id) REFERENCES public.incidents(id)
    ON UPDATE CASCADE ON DELETE CASCADE;

ALTER TABLE ONLY public.incident_cameras
    ADD CONSTRAINT incident_cameras_fkey_incidents FOREIGN KEY (incident_id) REFERENCES public.incidents(id)
    ON UPDATE CASCADE ON DELETE CASCADE;

ALTER TABLE ONLY public.incident_cameras
    ADD CONSTRAINT incident_cameras_fkey_vms_servers FOREIGN KEY (server_id) REFERENCES public.vms_servers(id)
    ON UPDATE CASCADE ON DELETE SET NULL;

ALTER TABLE public.incident_types
    ADD CONSTRAINT incident_types_fkey_forms FOREIGN KEY (form_id) REFERENCES public.forms(id)
    ON UPDATE CASCADE ON DELETE SET NULL NOT VALID;

ALTER TABLE ONLY public.incident_types
    ADD CONSTRAINT incident_types_fkey_priorities FOREIGN KEY (priority_id) REFERENCES public.priorities(id)
    ON UPDATE CASCADE ON DELETE SET NULL;

ALTER TABLE public.incident_types
    ADD CONSTRAINT incident_types_fkey_incident_types FOREIGN KEY (owner_id) REFERENCES public.incident_types(id)
    ON UPDATE CASCADE ON DELETE SET NULL NOT VALID;

ALTER TABLE ONLY public.incidents
    ADD CONSTRAINT incidents_fkey_incident_types FOREIGN KEY (type_id) REFERENCES public.incident_types(id)
    ON UPDATE CASCADE;

ALTER TABLE ONLY public.incidents
    ADD CONSTRAINT incidents_fkey_locations FOREIGN KEY (location_id) REFERENCES public.locations(id)
    ON UPDATE CASCADE ON DELETE SET NULL;

ALTER TABLE ONLY public.incidents
    ADD CONSTRAINT incidents_fkey_priorities FOREIGN KEY (priority_id) REFERENCES public.priorities(id)
    ON UPDATE CASCADE ON DELETE SET NULL;

ALTER TABLE public.incidents
    ADD CONSTRAINT incidents_fkey_users FOREIGN KEY (user_id) REFERENCES public.users(id)
    ON UPDATE CASCADE NOT VALID;

ALTER TABLE public.user_groups_features
    ADD CONSTRAINT user_groups_features_fkey_groups FOREIGN KEY (group_id) REFERENCES public.user_groups(id)
    ON UPDATE CASCADE ON DELETE CASCADE NOT VALID;

ALTER TABLE public.user_groups_features
    ADD CONSTRAINT user_groups_features_fkey_features FOREIGN KEY (feature_id) REFERENCES public.features(id)
    ON UPDATE CASCADE ON DELETE CASCADE NOT VALID;

ALTER TABLE ONLY public.user_groups_users
    ADD CONSTRAINT user_groups_users_x_user_groups_fkey FOREIGN KEY (group_id) REFERENCES public.user_groups(id)
    ON UPDATE CASCADE ON DELETE CASCADE;

ALTER TABLE ONLY public.user_groups_users
    ADD CONSTRAINT user_groups_users_x_users_fkey FOREIGN KEY (user_id) REFERENCES public.users(id)
    ON UPDATE CASCADE ON DELETE CASCADE;

ALTER TABLE ONLY public.user_settings
    ADD CONSTRAINT user_settings_fkey_users FOREIGN KEY (user_id) REFERENCES public.users(id)
    ON UPDATE CASCADE ON DELETE CASCADE;

--
-- Seed rows
--

INSERT INTO public.system_settings (id, language, file_image_max_size, file_audio_max_size, file_video_max_size,
                                    file_doc_max_size, file_max_size, file_image_types, file_audio_types,
                                    file_video_types, file_doc_types)
VALUES ('28d45469-404c-4117-af5a-f57c0b7bf8e8', 1, NULL, NULL, NULL, NULL, NULL, 'png,jpg', 'mp3,wav', 'mp4,avi',
        'doc,docx,pdf');

INSERT INTO public.users (id, name, username, password, created)
VALUES (CAST(:admin_id AS uuid), 'Administrator', 'admin', :admin_password, LOCALTIMESTAMP);

INSERT INTO public.modules (id, name) VALUES
    ('28d0f7fb-8c1e-458b-82bb-151ebe34a276', 'Users'),
    ('ca623e54-3f5d-4720-8791-3bf7f349fe82', 'User groups'),
    ('f1f76662-1cfa-43d8-96eb-655bc6f97d8b', 'System modules'),
    ('08982249-2cc9-450f-8e6a-a96ff14d8e79', 'Locations'),
    ('19cee3ca-6b92-4361-abd9-1f44fb8fe231', 'Incident types'),
    ('2b2d54b9-c6fb-4c50-a301-b47680f63c63', 'Priorities'),
    ('6a508e5d-0fc5-46e7-9b6e-39a3985c7330', 'Incidents'),
    ('50f209d1-0f5a-4f63-afd4-90306cc8d33e', 'System settings'),
    ('b75aa549-3ab5-425d-bcd9-1edd8bad8e43', 'VMS servers'),
    ('ad64e2c3-fe85-4eaf-84d9-910f429d0528', 'Forms');

INSERT INTO public.features (id, name, module_id)
SELECT m.id, 'Module access', m.id FROM public.modules m;

INSERT INTO public.features (id, name, module_id)
VALUES ('c49f1725-d792-484f-aadd-6a7686064291', 'Remove incident', '6a508e5d-0fc5-46e7-9b6e-39a3985c7330');

INSERT INTO public.maintenance (database_version) VALUES (1);
