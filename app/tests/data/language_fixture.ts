<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The fixture language of the tests: a few texts, one of them ("Top")
     translated apart in two contexts; every other text stays English. -->
<TS version="2.1" language="fr_FR">
<context>
    <name>def</name>
    <message>
        <source>Top</source>
        <translation>Haut</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Ajouter</translation>
    </message>
    <message>
        <source>Please select the printer type first. You can change the printer type via [Print]-&gt;[Printer Type] on the menu bar.</source>
        <translation>Choisissez d'abord le type d'imprimante.</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>Occupé</translation>
    </message>
    <message>
        <source>Homing</source>
        <translation>Retour à l'origine</translation>
    </message>
    <message>
        <source>Estimated Print Time</source>
        <translation>Durée estimée</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Connection Type</source>
        <translation>Type de connexion</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Emplacement</translation>
    </message>
    <message>
        <source>About Sorrelvaunt</source>
        <translation>À propos de Sorrelvaunt</translation>
    </message>
    <message>
        <source>Bits</source>
        <translation>bits</translation>
    </message>
    <message>
        <source>Change Logs</source>
        <translation>Journal des modifications</translation>
    </message>
    <message>
        <source>File List</source>
        <translation>Liste des modèles</translation>
    </message>
</context>
<context>
    <name>view</name>
    <message>
        <source>Top</source>
        <translation>Dessus</translation>
    </message>
</context>
<context>
    <name>cut</name>
    <message>
        <source>Position</source>
        <translation>Position de coupe</translation>
    </message>
</context>
<context>
    <name>material</name>
    <message>
        <source>[Custom Material]</source>
        <translation>[Résine personnalisée]</translation>
    </message>
</context>
<context>
    <name>resolution</name>
    <message>
        <source>General</source>
        <translation>Général</translation>
    </message>
</context>
</TS>
