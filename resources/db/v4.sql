--
-- Dossiva database, version 4: indexes for the incident list and the reads around it.
-- Only indexes are added: no column, constraint, trigger, function or row changes.
--

-- The list, its count and its charts read only the live incidents: the latest revision
-- of each chain (no successor) that is not deleted. Every index on the list's columns
-- covers those rows alone, so older revisions and deleted incidents cost nothing here.

-- The list's order by occurrence, and the period filter on its own.
CREATE INDEX incidents_idx_live_occurred_date ON public.incidents
    USING btree (occurred_date)
    WHERE child_id IS NULL AND delete_date IS NULL;

-- The type filter, alone or with a period; also the type's share of the charts.
CREATE INDEX incidents_idx_live_type_id_occurred_date ON public.incidents
    USING btree (type_id, occurred_date)
    WHERE child_id IS NULL AND delete_date IS NULL;

-- An incident found by its number, and the list ordered by number.
CREATE INDEX incidents_idx_live_number ON public.incidents
    USING btree ("number")
    WHERE child_id IS NULL AND delete_date IS NULL;

-- Full-text search on the descriptions and the notes. The search runs in the
-- configuration of the system language, which the administrator may change at any
-- time: each configuration the system language can name has its own index, so the
-- search stays on an index whichever language is set.
CREATE INDEX incidents_idx_live_descriptions_english ON public.incidents
    USING gin (to_tsvector('english'::regconfig, descriptions))
    WHERE child_id IS NULL AND delete_date IS NULL;
CREATE INDEX incidents_idx_live_descriptions_portuguese ON public.incidents
    USING gin (to_tsvector('portuguese'::regconfig, descriptions))
    WHERE child_id IS NULL AND delete_date IS NULL;
CREATE INDEX incidents_idx_live_descriptions_spanish ON public.incidents
    USING gin (to_tsvector('spanish'::regconfig, descriptions))
    WHERE child_id IS NULL AND delete_date IS NULL;
CREATE INDEX incidents_idx_live_notes_english ON public.incidents
    USING gin (to_tsvector('english'::regconfig, notes))
    WHERE child_id IS NULL AND delete_date IS NULL;
CREATE INDEX incidents_idx_live_notes_portuguese ON public.incidents
    USING gin (to_tsvector('portuguese'::regconfig, notes))
    WHERE child_id IS NULL AND delete_date IS NULL;
CREATE INDEX incidents_idx_live_notes_spanish ON public.incidents
    USING gin (to_tsvector('spanish'::regconfig, notes))
    WHERE child_id IS NULL AND delete_date IS NULL;

-- The attachments and cameras of an incident's revisions, read with its history, and
-- removed with the incident by the foreign keys' cascade.
CREATE INDEX fki_incident_attachments_fkey_incidents ON public.incident_attachments
    USING btree (incident_id);
CREATE INDEX fki_incident_cameras_fkey_incidents ON public.incident_cameras
    USING btree (incident_id);

UPDATE public.maintenance SET database_version = 4;
