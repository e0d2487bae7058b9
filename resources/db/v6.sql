--
-- Dossiva database, version 6: the full-text indexes and the date order per type serve
-- a user who may see some of the types: the matches and the deep pages in those types
-- are found without reading the rows of the others.
--

-- A word of an incident of a type, as one key: a 64-bit hash of the type and the
-- lexeme. The search asks the index for the keys of the types the user may see; the
-- type and text conditions themselves stay in the statement, so a hash collision can
-- only add a candidate row, never change an answer.
CREATE FUNCTION public.incident_typed_lexeme(type_id uuid, lexeme text) RETURNS bigint
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
    AS $$ SELECT pg_catalog.hashtextextended(type_id::text || ' ' || lexeme, 0) $$;

-- Every word of a stored text vector as keys of the incident's type.
CREATE FUNCTION public.incident_typed_lexemes(type_id uuid, lexemes tsvector) RETURNS bigint[]
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
    AS $$ SELECT array(SELECT public.incident_typed_lexeme(type_id, l)
                         FROM pg_catalog.unnest(pg_catalog.tsvector_to_array(lexemes)) l) $$;

-- The full-text indexes over the typed keys, in place of the plain ones of version 5
-- (same names; smaller, since a key is eight bytes).
DROP INDEX public.incidents_idx_live_descriptions_english;
DROP INDEX public.incidents_idx_live_descriptions_portuguese;
DROP INDEX public.incidents_idx_live_descriptions_spanish;
DROP INDEX public.incidents_idx_live_notes_english;
DROP INDEX public.incidents_idx_live_notes_portuguese;
DROP INDEX public.incidents_idx_live_notes_spanish;
CREATE INDEX incidents_idx_live_descriptions_english ON public.incidents
    USING gin (public.incident_typed_lexemes(type_id, descriptions_tsv_english))
    WHERE child_id IS NULL AND delete_date IS NULL;
CREATE INDEX incidents_idx_live_descriptions_portuguese ON public.incidents
    USING gin (public.incident_typed_lexemes(type_id, descriptions_tsv_portuguese))
    WHERE child_id IS NULL AND delete_date IS NULL;
CREATE INDEX incidents_idx_live_descriptions_spanish ON public.incidents
    USING gin (public.incident_typed_lexemes(type_id, descriptions_tsv_spanish))
    WHERE child_id IS NULL AND delete_date IS NULL;
CREATE INDEX incidents_idx_live_notes_english ON public.incidents
    USING gin (public.incident_typed_lexemes(type_id, notes_tsv_english))
    WHERE child_id IS NULL AND delete_date IS NULL;
CREATE INDEX incidents_idx_live_notes_portuguese ON public.incidents
    USING gin (public.incident_typed_lexemes(type_id, notes_tsv_portuguese))
    WHERE child_id IS NULL AND delete_date IS NULL;
CREATE INDEX incidents_idx_live_notes_spanish ON public.incidents
    USING gin (public.incident_typed_lexemes(type_id, notes_tsv_spanish))
    WHERE child_id IS NULL AND delete_date IS NULL;

-- The date order of each type carries the ids, so that a deep page of a user who may
-- see some of the types merges those types' orders on the index alone.
DROP INDEX public.incidents_idx_live_type_id_occurred_date;
CREATE INDEX incidents_idx_live_type_id_occurred_date ON public.incidents
    USING btree (type_id, occurred_date) INCLUDE (id)
    WHERE child_id IS NULL AND delete_date IS NULL;

-- Statistics of the indexed expressions for the planner at once.
ANALYZE public.incidents;

UPDATE public.maintenance SET database_version = 6;
