--
-- Dossiva database, version 5: stored text vectors for the full-text search, and the
-- indexes that let the incident list's count, charts and deep pages read an index
-- instead of the table.
--

-- The text vectors of the descriptions and the notes, stored beside them: one per
-- configuration the system language can name (english, portuguese, spanish), so that
-- the search stays right and on an index whichever language the administrator sets.
-- Stored, a vector costs next to nothing to test against a query, so a search in
-- date order can walk the dates and test each row while the words are frequent
-- enough, and otherwise collect the matches from the text index. The search's
-- queries join words with "and" only, so the vectors are kept without positions
-- (strip), which answers them alike in less room.
--
-- The indexes over the expressions go first, so that the table's rewrite does not
-- compute them again.
DROP INDEX public.incidents_idx_live_descriptions_english;
DROP INDEX public.incidents_idx_live_descriptions_portuguese;
DROP INDEX public.incidents_idx_live_descriptions_spanish;
DROP INDEX public.incidents_idx_live_notes_english;
DROP INDEX public.incidents_idx_live_notes_portuguese;
DROP INDEX public.incidents_idx_live_notes_spanish;
DROP INDEX public.incidents_idx_live_occurred_date;
ALTER TABLE public.incidents
    ADD COLUMN descriptions_tsv_english tsvector
        GENERATED ALWAYS AS (strip(to_tsvector('english'::regconfig, descriptions))) STORED,
    ADD COLUMN descriptions_tsv_portuguese tsvector
        GENERATED ALWAYS AS (strip(to_tsvector('portuguese'::regconfig, descriptions))) STORED,
    ADD COLUMN descriptions_tsv_spanish tsvector
        GENERATED ALWAYS AS (strip(to_tsvector('spanish'::regconfig, descriptions))) STORED,
    ADD COLUMN notes_tsv_english tsvector
        GENERATED ALWAYS AS (strip(to_tsvector('english'::regconfig, notes))) STORED,
    ADD COLUMN notes_tsv_portuguese tsvector
        GENERATED ALWAYS AS (strip(to_tsvector('portuguese'::regconfig, notes))) STORED,
    ADD COLUMN notes_tsv_spanish tsvector
        GENERATED ALWAYS AS (strip(to_tsvector('spanish'::regconfig, notes))) STORED;

-- The full-text indexes now index the stored vectors (the lexemes the expressions of
-- version 4 computed), for the live incidents only.
CREATE INDEX incidents_idx_live_descriptions_english ON public.incidents
    USING gin (descriptions_tsv_english)
    WHERE child_id IS NULL AND delete_date IS NULL;
CREATE INDEX incidents_idx_live_descriptions_portuguese ON public.incidents
    USING gin (descriptions_tsv_portuguese)
    WHERE child_id IS NULL AND delete_date IS NULL;
CREATE INDEX incidents_idx_live_descriptions_spanish ON public.incidents
    USING gin (descriptions_tsv_spanish)
    WHERE child_id IS NULL AND delete_date IS NULL;
CREATE INDEX incidents_idx_live_notes_english ON public.incidents
    USING gin (notes_tsv_english)
    WHERE child_id IS NULL AND delete_date IS NULL;
CREATE INDEX incidents_idx_live_notes_portuguese ON public.incidents
    USING gin (notes_tsv_portuguese)
    WHERE child_id IS NULL AND delete_date IS NULL;
CREATE INDEX incidents_idx_live_notes_spanish ON public.incidents
    USING gin (notes_tsv_spanish)
    WHERE child_id IS NULL AND delete_date IS NULL;

-- The list in date order carries the ids and the types (for a user's permitted
-- types), so that a deep page finds its ids on the index alone before it reads its
-- fifty rows.
CREATE INDEX incidents_idx_live_occurred_date ON public.incidents
    USING btree (occurred_date) INCLUDE (id, type_id)
    WHERE child_id IS NULL AND delete_date IS NULL;

-- The count and the charts count the live incidents (per type, per priority) before
-- they join any name: read on this index alone.
CREATE INDEX incidents_idx_live_type_id_priority_id ON public.incidents
    USING btree (type_id, priority_id)
    WHERE child_id IS NULL AND delete_date IS NULL;

-- Statistics of the new columns for the planner at once, not at the next automatic
-- analysis.
ANALYZE public.incidents;

UPDATE public.maintenance SET database_version = 5;
