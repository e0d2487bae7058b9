--
-- Dossiva database, version 2: logical deletion, incident revisions, camera and
-- attachment history, longer names and descriptions.
--

-- Locations
ALTER TABLE ONLY public.locations DROP CONSTRAINT locations_idx_name_unique;

ALTER TABLE public.locations ADD COLUMN deleted boolean DEFAULT false NOT NULL;

-- Incident types
ALTER TABLE public.incident_types ADD COLUMN location_selection smallint DEFAULT 0 NOT NULL;

-- Incidents: locations and priorities are no longer cleared on delete
ALTER TABLE public.incidents DROP CONSTRAINT incidents_fkey_locations;

ALTER TABLE public.incidents
    ADD CONSTRAINT incidents_fkey_locations FOREIGN KEY (location_id) REFERENCES public.locations(id)
    ON UPDATE CASCADE ON DELETE NO ACTION NOT VALID;

ALTER TABLE public.incidents DROP CONSTRAINT incidents_fkey_priorities;

ALTER TABLE public.incidents
    ADD CONSTRAINT incidents_fkey_priorities FOREIGN KEY (priority_id) REFERENCES public.priorities(id)
    ON UPDATE CASCADE ON DELETE NO ACTION NOT VALID;

-- Priorities
ALTER TABLE ONLY public.priorities DROP CONSTRAINT priorities_idx_color_unique;

ALTER TABLE ONLY public.priorities DROP CONSTRAINT priorities_idx_name_unique;

ALTER TABLE ONLY public.priorities DROP CONSTRAINT priorities_idx_value_unique;

ALTER TABLE public.priorities ADD COLUMN deleted boolean DEFAULT false NOT NULL;

ALTER TABLE public.incident_types DROP CONSTRAINT incident_types_fkey_priorities;

ALTER TABLE public.incident_types
    ADD CONSTRAINT incident_types_fkey_priorities FOREIGN KEY (priority_id) REFERENCES public.priorities(id)
    ON UPDATE CASCADE ON DELETE NO ACTION NOT VALID;

CREATE FUNCTION public.priorities_incident_type() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  UPDATE public.incident_types
     SET priority_id = NULL
   WHERE priority_id = NEW.id;
  RETURN NEW;
END;
$$;

CREATE TRIGGER priorities_incident_types
    AFTER UPDATE OF deleted ON public.priorities
    FOR EACH ROW
    WHEN (NEW.deleted = true)
    EXECUTE FUNCTION public.priorities_incident_type();

-- Incident revisions
ALTER TABLE public.incidents ADD COLUMN child_id uuid DEFAULT NULL;

ALTER TABLE ONLY public.incidents
    ADD CONSTRAINT uki_incidents_child_id UNIQUE (child_id);

ALTER TABLE public.incidents
    ADD CONSTRAINT incidents_fkey_incidents FOREIGN KEY (child_id) REFERENCES public.incidents(id)
    ON UPDATE NO ACTION ON DELETE CASCADE NOT VALID;

CREATE INDEX fki_incidents_fkey_incidents ON public.incidents USING btree (child_id);

CREATE FUNCTION public.get_incident_history_tree(search_id uuid)
    RETURNS TABLE(id uuid, child_id uuid, created_date timestamp without time zone, level integer)
    LANGUAGE plpgsql
    ROWS 10
    AS $$
#variable_conflict use_column
BEGIN
  RETURN QUERY
  WITH RECURSIVE tree (id, child_id, created_date, level, path) AS (
    SELECT i.id, i.child_id, i.created_date, 0, ARRAY[i.id]
      FROM public.incidents i
     WHERE i.id = search_id
    UNION ALL
    SELECT i.id, i.child_id, i.created_date,
           CASE WHEN i.id = t.child_id THEN t.level + 1 ELSE t.level - 1 END,
           CASE WHEN i.id = t.child_id THEN t.path || i.id ELSE i.id || t.path END
      FROM public.incidents i
      JOIN tree t ON (i.id = t.child_id OR i.child_id = t.id)
     WHERE NOT (i.id = ANY (t.path))
  )
  SELECT tree.id, tree.child_id, tree.created_date, tree.level
    FROM tree
   ORDER BY tree.level DESC;
END;
$$;

CREATE FUNCTION public.normalize_jsonb(val jsonb) RETURNS jsonb
    LANGUAGE plpgsql IMMUTABLE
    AS $$
DECLARE
  result jsonb;
BEGIN
  IF jsonb_typeof(val) = 'array' THEN
    SELECT COALESCE(jsonb_agg(n.elem ORDER BY n.elem::text), '[]'::jsonb)
      INTO result
      FROM (SELECT public.normalize_jsonb(e.value) AS elem
              FROM jsonb_array_elements(val) AS e(value)) AS n;
    RETURN result;
  ELSIF jsonb_typeof(val) = 'object' THEN
    SELECT COALESCE(jsonb_object_agg(o.key, public.normalize_jsonb(o.value) ORDER BY o.key), '{}'::jsonb)
      INTO result
      FROM jsonb_each(val) AS o(key, value);
    RETURN result;
  END IF;
  RETURN val;
END;
$$;

CREATE FUNCTION public.check_incident_update() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
DECLARE
  successor public.incidents%ROWTYPE;
BEGIN
  -- Marking a revision deleted is always allowed.
  IF OLD.delete_date IS NULL AND NEW.delete_date IS NOT NULL THEN
    RETURN NEW;
  END IF;

  SELECT * INTO successor FROM public.incidents WHERE id = NEW.child_id;
  IF NOT FOUND THEN
    RETURN NEW;
  END IF;

  IF NEW.type_id IS DISTINCT FROM successor.type_id
     OR date_trunc('minute', NEW.occurred_date) IS DISTINCT FROM date_trunc('minute', successor.occurred_date)
     OR date_trunc('minute', NEW.conclusion_date) IS DISTINCT FROM date_trunc('minute', successor.conclusion_date)
     OR NEW.location_id IS DISTINCT FROM successor.location_id
     OR NEW.priority_id IS DISTINCT FROM successor.priority_id
     OR NEW.descriptions IS DISTINCT FROM successor.descriptions
     OR NEW.notes IS DISTINCT FROM successor.notes
     OR public.normalize_jsonb(NEW.custom_fields) IS DISTINCT FROM public.normalize_jsonb(successor.custom_fields)
  THEN
    RETURN NEW;
  END IF;

  RAISE EXCEPTION 'No relevant changes detected relative to the parent incident.' USING ERRCODE = '45000';
END;
$$;

CREATE TRIGGER prevent_redundant_update
    BEFORE UPDATE ON public.incidents
    FOR EACH ROW
    EXECUTE FUNCTION public.check_incident_update();

-- Incident cameras
ALTER TABLE ONLY public.incident_cameras DROP CONSTRAINT incident_cameras_id_unique_server_camera;

ALTER TABLE public.incident_cameras ADD COLUMN add_datetime timestamp without time zone;

UPDATE public.incident_cameras c
   SET add_datetime = i.created_date + interval '1 second'
  FROM public.incidents i
 WHERE i.id = c.incident_id;

ALTER TABLE public.incident_cameras ALTER COLUMN add_datetime SET NOT NULL;

ALTER TABLE public.incident_cameras ADD COLUMN delete_datetime timestamp without time zone;

ALTER TABLE public.incident_cameras ADD COLUMN delete_reason character varying(500);

ALTER TABLE public.incident_cameras ADD COLUMN add_user_id uuid;

ALTER TABLE public.incident_cameras
    ADD CONSTRAINT incident_users_fkey_add_user FOREIGN KEY (add_user_id) REFERENCES public.users(id)
    ON UPDATE CASCADE ON DELETE NO ACTION;

CREATE INDEX fki_incident_users_fkey_add_user ON public.incident_cameras USING btree (add_user_id);

UPDATE public.incident_cameras c
   SET add_user_id = i.user_id
  FROM public.incidents i
 WHERE i.id = c.incident_id;

ALTER TABLE public.incident_cameras ALTER COLUMN add_user_id SET NOT NULL;

ALTER TABLE public.incident_cameras ADD COLUMN delete_user_id uuid;

ALTER TABLE public.incident_cameras
    ADD CONSTRAINT incident_cameras_fkey_delete_user_id FOREIGN KEY (delete_user_id) REFERENCES public.users(id)
    ON UPDATE CASCADE ON DELETE NO ACTION;

CREATE INDEX fki_incident_users_fkey_delete_user ON public.incident_cameras USING btree (delete_user_id);

ALTER TABLE public.incident_cameras ADD COLUMN to_delete_file boolean DEFAULT false NOT NULL;

CREATE INDEX fki_incident_cameras_to_delete_file ON public.incident_cameras
    USING btree (to_delete_file ASC NULLS LAST) TABLESPACE pg_default;

ALTER TABLE public.incident_cameras
    ADD CONSTRAINT chk_incident_cameras_delete CHECK (
        (delete_datetime IS NULL AND delete_user_id IS NULL AND delete_reason IS NULL)
        OR (delete_datetime IS NOT NULL AND delete_user_id IS NOT NULL AND delete_reason IS NOT NULL)
    ) NOT VALID;

COMMENT ON CONSTRAINT chk_incident_cameras_delete ON public.incident_cameras
    IS 'These 3 columns define whether a record was deleted. All must be filled in if it was deleted, or none must be filled in if it was not deleted.';

CREATE FUNCTION public.trg_incident_cameras_logical_delete() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  IF OLD.delete_datetime IS NULL AND NEW.delete_datetime IS NOT NULL THEN
    NEW.vms_must_download_video := NULL;
    NEW.vms_video_file_found := NULL;
    NEW.vms_error_message := NULL;
    NEW.vms_last_download_attempt := NULL;
    NEW.to_delete_file := true;
  END IF;
  RETURN NEW;
END;
$$;

CREATE TRIGGER trg_incident_cameras_logical_delete
    BEFORE UPDATE ON public.incident_cameras
    FOR EACH ROW
    EXECUTE FUNCTION public.trg_incident_cameras_logical_delete();

-- Incident attachments
ALTER TABLE public.incident_attachments ADD COLUMN date_deleted timestamp without time zone;

ALTER TABLE public.incident_attachments ADD COLUMN user_added_id uuid;

ALTER TABLE public.incident_attachments
    ADD CONSTRAINT incident_attachments_fkey_user_added FOREIGN KEY (user_added_id) REFERENCES public.users(id)
    ON UPDATE CASCADE ON DELETE NO ACTION;

CREATE INDEX fki_incident_attachments_fkey_user_added ON public.incident_attachments USING btree (user_added_id);

UPDATE public.incident_attachments a
   SET user_added_id = i.user_id
  FROM public.incidents i
 WHERE i.id = a.incident_id;

ALTER TABLE public.incident_attachments ALTER COLUMN user_added_id SET NOT NULL;

ALTER TABLE public.incident_attachments ADD COLUMN user_deleted_id uuid;

ALTER TABLE public.incident_attachments
    ADD CONSTRAINT incident_attachments_fkey_user_deleted FOREIGN KEY (user_deleted_id) REFERENCES public.users(id)
    ON UPDATE CASCADE ON DELETE NO ACTION;

CREATE INDEX fki_incident_attachments_fkey_user_deleted ON public.incident_attachments
    USING btree (user_deleted_id);

ALTER TABLE public.incident_attachments ADD COLUMN delete_reason character varying(500);

ALTER TABLE public.incident_attachments ADD COLUMN to_delete_file boolean DEFAULT false NOT NULL;

CREATE INDEX fki_incident_attachments_to_delete_file ON public.incident_attachments
    USING btree (to_delete_file ASC NULLS LAST);

ALTER TABLE public.incident_attachments
    ADD CONSTRAINT chk_incident_attachments_delete CHECK (
        (date_deleted IS NULL AND user_deleted_id IS NULL AND delete_reason IS NULL)
        OR (date_deleted IS NOT NULL AND user_deleted_id IS NOT NULL AND delete_reason IS NOT NULL)
    ) NOT VALID;

COMMENT ON CONSTRAINT chk_incident_attachments_delete ON public.incident_attachments
    IS 'These 3 columns define whether a record was deleted. All must be filled in if it was deleted, or none must be filled in if it was not deleted.';

-- Incidents: logical deletion
ALTER TABLE public.incidents ADD COLUMN delete_date timestamp without time zone;

ALTER TABLE public.incidents ADD COLUMN delete_reason character varying(500);

ALTER TABLE public.incidents ADD COLUMN delete_user_id uuid;

ALTER TABLE public.incidents
    ADD CONSTRAINT incidents_fkey_delete_user FOREIGN KEY (delete_user_id) REFERENCES public.users(id)
    ON UPDATE CASCADE ON DELETE NO ACTION NOT VALID;

CREATE INDEX fki_incidents_fkey_delete_user ON public.incidents USING btree (delete_user_id);

CREATE FUNCTION public.get_incident_history(search_id uuid)
    RETURNS TABLE(typ text, id uuid, date timestamp without time zone, user_id uuid,
                  delete_reason character varying)
    LANGUAGE plpgsql
    ROWS 10
    AS $$
#variable_conflict use_column
BEGIN
  RETURN QUERY
  WITH chain AS (
    SELECT h.id FROM public.get_incident_history_tree(search_id) h
  ),
  history (typ, id, date, user_id, delete_reason) AS (
    SELECT 'incident'::text, i.id, i.created_date, i.user_id, NULL::character varying
      FROM public.incidents i JOIN chain ON chain.id = i.id
    UNION
    SELECT 'incident_delete'::text, i.id, i.delete_date, i.user_id, i.delete_reason
      FROM public.incidents i JOIN chain ON chain.id = i.id
     WHERE i.delete_date IS NOT NULL
    UNION
    SELECT 'camera'::text, c.id, c.add_datetime, c.add_user_id, NULL::character varying
      FROM public.incident_cameras c JOIN chain ON chain.id = c.incident_id
    UNION
    SELECT 'camera_delete'::text, c.id, c.delete_datetime, c.delete_user_id, c.delete_reason
      FROM public.incident_cameras c JOIN chain ON chain.id = c.incident_id
     WHERE c.delete_datetime IS NOT NULL
    UNION
    SELECT 'attachment'::text, a.id, a.date_added, a.user_added_id, NULL::character varying
      FROM public.incident_attachments a JOIN chain ON chain.id = a.incident_id
    UNION
    SELECT 'attachment_delete'::text, a.id, a.date_deleted, a.user_deleted_id, a.delete_reason
      FROM public.incident_attachments a JOIN chain ON chain.id = a.incident_id
     WHERE a.date_deleted IS NOT NULL
  )
  SELECT history.typ, history.id, history.date, history.user_id, history.delete_reason
    FROM history
   ORDER BY history.date;
END;
$$;

-- Longer names and descriptions
ALTER TABLE public.custom_fields ALTER COLUMN name TYPE character varying(100);

ALTER TABLE public.incident_types ALTER COLUMN name TYPE character varying(100);

ALTER TABLE public.incident_types ALTER COLUMN description TYPE character varying(300);

ALTER TABLE public.forms ALTER COLUMN description TYPE character varying(300);

ALTER TABLE public.locations ALTER COLUMN name TYPE character varying(100);

ALTER TABLE public.locations ALTER COLUMN description TYPE character varying(300);

ALTER TABLE public.priorities ALTER COLUMN name TYPE character varying(100);

ALTER TABLE public.user_groups ALTER COLUMN name TYPE character varying(100);

ALTER TABLE public.user_groups ALTER COLUMN description TYPE character varying(300);

ALTER TABLE public.vms_servers ALTER COLUMN name TYPE character varying(100);

ALTER TABLE public.vms_servers ALTER COLUMN description TYPE character varying(300);

UPDATE public.maintenance SET database_version = 2;
